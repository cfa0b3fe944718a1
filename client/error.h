#pragma once
// The outcome at the head of every response record: code 0 and an empty text on success.
// The client itself makes 4 (verification failed), 9 (missing field), 10 "Operation
// cancelled" and 11 "Operation timeout"; every other code is the server's.

#include <cstdint>
#include <string>

namespace quarvex::client {

struct Error {
  Error() = default;
  Error(uint16_t code, const std::string& text) : code(code), text(text) {}

  uint16_t code = 0;
  std::string text;
};

}  // namespace quarvex::client
