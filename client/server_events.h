#pragma once
// The bodies of the server events that the dispatch reads, each into the arguments of its
// callback. Nothing means the frame is dropped: the body did not verify, lacked a needed
// field, or asked for more than its decode budget.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "client/enumerations.h"

namespace quarvex::client {

// 8039, the server's live log: one line.
struct ServerLogLine {
  uint64_t time = 0;
  Severity severity{};
  std::string message;
};

// `body` must start at an address aligned to 8 bytes.
std::optional<ServerLogLine> DecodeServerLogMessage(std::span<const uint8_t> body);

}  // namespace quarvex::client
