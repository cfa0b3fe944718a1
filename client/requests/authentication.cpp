// Authentication requests.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/displays_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/server_settings_generated.h"

namespace quarvex::client {

// Builds the sign-in requests in the client's shared builder_. Each method written out here clears
// it, writes its strings, finishes a request table that points at them and hands the bytes to
// AppendFrame with a message kind. FlatBuffers forbids creating a string while a table is open, so
// the strings come first. Since builder_ is reused, two sends must not overlap.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_AUTHENTICATION)

void Client::SendAuthenticate(const std::string& text1, const std::string& text2, const std::string& text3,
                              const std::string& text4, uint16_t number) {
  builder_.Clear();
  // Empty texts are sent as empty strings, never left out; the last text is made first.
  const flatbuffers::Offset<flatbuffers::String> credential4 = builder_.CreateString(text4);
  const flatbuffers::Offset<flatbuffers::String> credential3 = builder_.CreateString(text3);
  const flatbuffers::Offset<flatbuffers::String> credential2 = builder_.CreateString(text2);
  const flatbuffers::Offset<flatbuffers::String> credential1 = builder_.CreateString(text1);
  // The offsets go in as 1 to 4 although they were made as 4 to 1; they share one type, so the
  // compiler would not notice a swap.
  builder_.Finish(
      quarvex::CreateAuthenticateRequest(builder_, credential1, credential2, credential3, credential4, number));
  AppendFrame(quarvex::Message{kinds::authenticate::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAuthenticateDisplay(uint64_t number, const std::string& text) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> password = builder_.CreateString(text);
  builder_.Finish(quarvex::CreateAuthenticateDisplayRequest(builder_, number, password));
  AppendFrame(quarvex::Message{kinds::authenticatedisplay::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAuthenticateNode(uint64_t number, const std::string& text) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> password = builder_.CreateString(text);
  builder_.Finish(quarvex::CreateAuthenticateNodeRequest(builder_, number, password));
  // Finish is given no file identifier, so the message kind is what tells this table from the
  // display one, which is built from the same two argument types.
  AppendFrame(quarvex::Message{kinds::authenticatenode::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

QUARVEX_SEND_HEADER_ONLY(GetAuthenticationNonce, getauthenticationnonce)

}  // namespace quarvex::client
