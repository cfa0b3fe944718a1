#pragma once
// Reply bodies of every request kind, as a server sends them, and a fake server taught to
// answer every kind with them: with success, with a server error, or with an unreadable body.

#include <cstdint>
#include <vector>

#include "support/fake_server/fake_server.h"

namespace quarvex::client::testing {

// The 64-bit value that the realistic bodies carry where a reply has one token, time or
// identifier: high bits set, so that a narrowing read shows.
inline constexpr uint64_t kReplyValue = 0xF00000000000000Fu;

// A realistic body of the reply to `message` (the server state for Subscribe and GetState);
// empty for the kinds whose reply is the header alone.
std::vector<uint8_t> RealisticReplyBody(uint16_t message);

enum class ReplyMode {
  kSuccess,      // the realistic body, or the header alone
  kServerError,  // the error bit with code kServerErrorCode and text kServerErrorText
  kUnreadable,   // 64 bytes of 0xff, error bit clear
};
inline constexpr uint16_t kServerErrorCode = 77;
inline constexpr const char* kServerErrorText = "refused by the server";

// Answers every request kind's frames on `server` as `mode` says.
void AnswerEveryKind(quarvex::test::FakeServer& server, ReplyMode mode);

}  // namespace quarvex::client::testing
