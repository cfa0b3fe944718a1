// Authentication requests.
#include "client/client.h"
#include "client/schema/server_settings_generated.h"

namespace quarvex::client {

QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_AUTHENTICATION)

void Client::SendAuthenticate(const std::string& text1, const std::string& text2, const std::string& text3,
                              const std::string& text4, uint16_t number) {
  builder_.Clear();
  // Empty texts are sent as empty strings, never left out; the last text is made first.
  const flatbuffers::Offset<flatbuffers::String> credential4 = builder_.CreateString(text4);
  const flatbuffers::Offset<flatbuffers::String> credential3 = builder_.CreateString(text3);
  const flatbuffers::Offset<flatbuffers::String> credential2 = builder_.CreateString(text2);
  const flatbuffers::Offset<flatbuffers::String> credential1 = builder_.CreateString(text1);
  builder_.Finish(
      quarvex::CreateAuthenticateRequest(builder_, credential1, credential2, credential3, credential4, number));
  AppendFrame(quarvex::Message{kinds::authenticate::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The header alone; the shared builder is left as it is.
void Client::SendGetAuthenticationNonce() {
  AppendFrame(quarvex::Message{kinds::getauthenticationnonce::message}, nullptr, 0);
}

}  // namespace quarvex::client
