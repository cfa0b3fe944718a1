// The error table of an error reply.

#include "client/error_reply.h"

#include "client/schema/common_generated.h"
#include "client/schema/verify.h"

namespace quarvex::client {

Error DecodeErrorReply(std::span<const uint8_t> body, std::string_view record_name) {
  const quarvex::ErrorResponse* reply = schema::ReadBody<quarvex::ErrorResponse>(body);
  // An error reply that does not verify still completes its request, with an error made here.
  if (reply == nullptr) {
    return Error(kVerificationFailed, std::string(record_name) + std::string(kVerificationFailedSuffix));
  }
  std::string text;
  // The text may be missing and then stays empty beside the server's code. Assigning by stored
  // size keeps embedded zero bytes.
  if (const flatbuffers::String* stored = reply->text()) text.assign(stored->c_str(), stored->size());
  return Error(reply->code(), text);
}

}  // namespace quarvex::client
