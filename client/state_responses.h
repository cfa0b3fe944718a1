#pragma once
// The two server-state replies, Subscribe (37) and GetState (58), from their bodies to their
// response records. The result is the record to hand to the request's table: the state on
// success, or a record made from the first failure (code 4 for a body that does not verify
// or asks for more than its decode budget, code 9 for a missing required field, or the
// list converter's code and text).

#include <cstdint>
#include <span>

#include "client/response_records.h"

namespace quarvex::client {

// `body` must start at an address aligned to 8 bytes (its tables hold 8-byte structs).
SUBSCRIBERESPONSE DecodeSubscribeResponse(std::span<const uint8_t> body);
GETSTATERESPONSE DecodeGetStateResponse(std::span<const uint8_t> body);

}  // namespace quarvex::client
