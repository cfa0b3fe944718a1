#pragma once
// Error replies: a frame with the error bit set carries the error table in place of the
// response table. Its code and text become the `Error` of the request's response record; a
// body that does not verify as the error table gives code 4 and the record type's name
// followed by " Verification failed".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "client/error.h"
#include "client/response_kinds.h"

namespace quarvex::client {

inline constexpr std::string_view kVerificationFailedSuffix = " Verification failed";
inline constexpr uint16_t kVerificationFailed = 4;

// The error of a reply body; `record_name` is the full type name of the record it answers.
// `body` must start at an address aligned to 4 bytes.
Error DecodeErrorReply(std::span<const uint8_t> body, std::string_view record_name);

// The code-4 error of a body that is not readable as the record `T`'s reply.
template <typename T>
Error UnreadableReply() {
  return Error(kVerificationFailed, std::string(ResponseTypeName<T>()) + std::string(kVerificationFailedSuffix));
}

// Completes the request of `table` that waits for `sequence` with the error of the reply.
template <typename T, typename Table>
void HandleError(Table& table, uint16_t sequence, std::span<const uint8_t> body) {
  table.Set(sequence, T(DecodeErrorReply(body, ResponseTypeName<T>())));
}

}  // namespace quarvex::client
