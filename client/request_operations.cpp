// The request operations: each kind is a future and a callback overload over the client's
// Request pair, and a send builder that frames its arguments.
#include "client/client.h"
#include "client/schema/files_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"

namespace quarvex::client {

// Starts five kinds of request and frames their arguments. Each overload hands Request the pending
// table of its kind and a lambda that calls the matching send builder; the future form returns the
// response's future, the callback form a weak pointer to a ConnectionBlock. Builders with
// arguments clear the shared builder_, finish one table in it and pass its bytes to AppendFrame,
// while the others pass no payload. As builder_ is shared, a finished table lasts only until the
// next send clears it.
boost::unique_future<KEEPALIVERESPONSE> Client::KeepAlive() {
  return Request(keepaliverequests_, [this] { SendKeepAlive(); });
}

boost::weak_ptr<ConnectionBlock> Client::KeepAlive(RequestCallback<KEEPALIVERESPONSE> callback) {
  return Request(keepaliverequests_, [this] { SendKeepAlive(); }, callback);
}

boost::unique_future<SUBSCRIBERESPONSE> Client::Subscribe(const utility::Version& version) {
  // version is captured by reference, so the lambda has to run before Request returns; run later,
  // it could read an argument the caller has already destroyed.
  return Request(subscriberequests_, [this, &version] { SendSubscribe(version); });
}

boost::weak_ptr<ConnectionBlock> Client::Subscribe(const utility::Version& version,
                                                   RequestCallback<SUBSCRIBERESPONSE> callback) {
  return Request(subscriberequests_, [this, &version] { SendSubscribe(version); }, callback);
}

boost::unique_future<AUTHENTICATERESPONSE> Client::Authenticate(const std::string& text1, const std::string& text2,
                                                                const std::string& text3, const std::string& text4,
                                                                uint16_t number) {
  // Captures all five arguments by reference to avoid copying the texts. number is a parameter of
  // this call, so the lambda must not outlive the call even when the caller keeps the strings
  // alive.
  return Request(authenticaterequests_, [&] { SendAuthenticate(text1, text2, text3, text4, number); });
}

boost::weak_ptr<ConnectionBlock> Client::Authenticate(const std::string& text1, const std::string& text2,
                                                      const std::string& text3, const std::string& text4,
                                                      uint16_t number, RequestCallback<AUTHENTICATERESPONSE> callback) {
  return Request(authenticaterequests_, [&] { SendAuthenticate(text1, text2, text3, text4, number); }, callback);
}

boost::unique_future<GETAUTHENTICATIONNONCERESPONSE> Client::GetAuthenticationNonce() {
  return Request(getauthenticationnoncerequests_, [this] { SendGetAuthenticationNonce(); });
}

boost::weak_ptr<ConnectionBlock> Client::GetAuthenticationNonce(
    RequestCallback<GETAUTHENTICATIONNONCERESPONSE> callback) {
  return Request(getauthenticationnoncerequests_, [this] { SendGetAuthenticationNonce(); }, callback);
}

boost::unique_future<REMOVEFILERESPONSE> Client::RemoveFile(uint64_t token) {
  // The token is captured by value, so this lambda, unlike those for Subscribe and Authenticate,
  // depends on no argument's lifetime.
  return Request(removefilerequests_, [this, token] { SendRemoveFile(token); });
}

boost::weak_ptr<ConnectionBlock> Client::RemoveFile(uint64_t token, RequestCallback<REMOVEFILERESPONSE> callback) {
  return Request(removefilerequests_, [this, token] { SendRemoveFile(token); }, callback);
}

void Client::SendKeepAlive() { AppendFrame(quarvex::Message{kinds::keepalive::message}, nullptr, 0); }

void Client::SendSubscribe(const utility::Version& version) {
  builder_.Clear();
  // The wire version is a FlatBuffers struct, stored inline in the table and not through an
  // offset, so it may be added after StartTable, where a string could not be created.
  const quarvex::Version wire(version.major, version.minor, version.build);
  const flatbuffers::uoffset_t start = builder_.StartTable();
  // AddStruct copies the struct whenever the pointer is not null, so even version 0.0.0 is present
  // in the request.
  builder_.AddStruct(quarvex::SubscribeRequest::VT_VERSION, &wire);
  builder_.Finish(flatbuffers::Offset<quarvex::SubscribeRequest>(builder_.EndTable(start)));
  AppendFrame(quarvex::Message{kinds::subscribe::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAuthenticate(const std::string& text1, const std::string& text2, const std::string& text3,
                              const std::string& text4, uint16_t number) {
  builder_.Clear();
  // Empty texts are sent as empty strings, never left out; the last text is made first.
  const flatbuffers::Offset<flatbuffers::String> credential4 = builder_.CreateString(text4);
  const flatbuffers::Offset<flatbuffers::String> credential3 = builder_.CreateString(text3);
  const flatbuffers::Offset<flatbuffers::String> credential2 = builder_.CreateString(text2);
  const flatbuffers::Offset<flatbuffers::String> credential1 = builder_.CreateString(text1);
  // The strings were created from 4 down to 1 but are passed from 1 to 4. All four offsets have
  // the same type, so a swapped pair would compile and send the texts in the wrong fields.
  builder_.Finish(
      quarvex::CreateAuthenticateRequest(builder_, credential1, credential2, credential3, credential4, number));
  AppendFrame(quarvex::Message{kinds::authenticate::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The header alone; the shared builder is left as it is.
void Client::SendGetAuthenticationNonce() {
  AppendFrame(quarvex::Message{kinds::getauthenticationnonce::message}, nullptr, 0);
}

void Client::SendRemoveFile(uint64_t token) {
  builder_.Clear();
  // A token equal to the schema's default is left out of the table, and the reader gets that
  // default back from the accessor.
  builder_.Finish(quarvex::CreateRemoveFileRequest(builder_, token));
  AppendFrame(quarvex::Message{kinds::removefile::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
