#pragma once
// One line of a server log (the server's own, or that of a recording, job, source track,
// track or plug-in), carried exactly as the server sent it.

#include <cstdint>
#include <string>

#include "client/enumerations.h"

namespace quarvex {

struct LOGMESSAGE {
  uint64_t time = 0;
  Severity severity{};
  std::string message;

  // Lets the tray program drop a line it already holds.
  bool operator==(const LOGMESSAGE&) const = default;
};

}  // namespace quarvex
