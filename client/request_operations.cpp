// The request operations: each kind is a future and a callback overload over the client's
// Request pair, and a send builder that frames its arguments.
#include "client/client.h"
#include "client/schema/state_generated.h"

namespace quarvex::client {

boost::unique_future<KEEPALIVERESPONSE> Client::KeepAlive() {
  return Request(keepaliverequests_, [this] { SendKeepAlive(); });
}

boost::weak_ptr<ConnectionBlock> Client::KeepAlive(RequestCallback<KEEPALIVERESPONSE> callback) {
  return Request(keepaliverequests_, [this] { SendKeepAlive(); }, callback);
}

boost::unique_future<SUBSCRIBERESPONSE> Client::Subscribe(const utility::Version& version) {
  return Request(subscriberequests_, [this, &version] { SendSubscribe(version); });
}

boost::weak_ptr<ConnectionBlock> Client::Subscribe(const utility::Version& version,
                                                   RequestCallback<SUBSCRIBERESPONSE> callback) {
  return Request(subscriberequests_, [this, &version] { SendSubscribe(version); }, callback);
}

void Client::SendKeepAlive() { AppendFrame(quarvex::Message{kinds::keepalive::message}, nullptr, 0); }

void Client::SendSubscribe(const utility::Version& version) {
  builder_.Clear();
  const quarvex::Version wire(version.major, version.minor, version.build);
  const flatbuffers::uoffset_t start = builder_.StartTable();
  builder_.AddStruct(quarvex::SubscribeRequest::VT_VERSION, &wire);
  builder_.Finish(flatbuffers::Offset<quarvex::SubscribeRequest>(builder_.EndTable(start)));
  AppendFrame(quarvex::Message{kinds::subscribe::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
