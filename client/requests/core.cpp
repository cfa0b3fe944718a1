// Keep-alive and subscription to the server's state.
#include "client/client.h"
#include "client/schema/state_generated.h"

namespace quarvex::client {

// Sends a keep-alive frame without a body and a subscribe frame that carries the caller's version.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_CORE)

void Client::SendKeepAlive() { AppendFrame(quarvex::Message{kinds::keepalive::message}, nullptr, 0); }

void Client::SendSubscribe(const utility::Version& version) {
  builder_.Clear();
  const quarvex::Version wire(version.major, version.minor, version.build);
  // The table is built by hand: a FlatBuffers struct is stored inline, so it is added while the
  // table is open, and version 0.0.0 is still written.
  const flatbuffers::uoffset_t start = builder_.StartTable();
  builder_.AddStruct(quarvex::SubscribeRequest::VT_VERSION, &wire);
  builder_.Finish(flatbuffers::Offset<quarvex::SubscribeRequest>(builder_.EndTable(start)));
  AppendFrame(quarvex::Message{kinds::subscribe::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
