#pragma once
// The server log line and its severity. They belong to the protocol records; until those are
// in the tree, a stand-in of the same names and shape keeps the monitor building.

#if __has_include("client/log_message.h")
#include "client/log_message.h"
#else
#include <cstdint>
#include <string>

namespace quarvex {

enum class Severity : uint8_t { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Critical = 5 };

struct LOGMESSAGE {
  uint64_t time = 0;
  Severity severity{};
  std::string message;

  bool operator==(const LOGMESSAGE&) const = default;
};

}  // namespace quarvex
#endif
