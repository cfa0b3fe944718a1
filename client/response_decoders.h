#pragma once
// Decoders of the replies that carry a body, other than the two server-state replies: each
// verifies the body as its root table and gives the record to hand to the request's table,
// made either from the body's fields or from the first failure (code 4 for a body that does
// not verify, code 9 for a field the reply cannot do without).

#include <cstdint>
#include <span>

#include "client/response_records.h"

namespace quarvex::client {

GETAUTHENTICATIONNONCERESPONSE DecodeGetAuthenticationNonceResponse(std::span<const uint8_t> body);

}  // namespace quarvex::client
