#include "client/response_decoders.h"

#include "client/schema/server_settings_generated.h"
#include "client/schema/verify.h"

namespace quarvex::client {

GETAUTHENTICATIONNONCERESPONSE DecodeGetAuthenticationNonceResponse(std::span<const uint8_t> body) {
  const quarvex::GetAuthenticationNonceResponse* root =
      quarvex::schema::ReadBody<quarvex::GetAuthenticationNonceResponse>(body);
  if (root == nullptr) {
    return GETAUTHENTICATIONNONCERESPONSE(Error(4, "GetAuthenticationNonceResponse verification failed"));
  }
  if (root->nonce() == nullptr) {
    return GETAUTHENTICATIONNONCERESPONSE(Error(9, "GetAuthenticationNonceResponse missing nonce"));
  }
  return GETAUTHENTICATIONNONCERESPONSE(root->nonce()->str());
}

}  // namespace quarvex::client
