#pragma once
// The error record at the head of every response record.

#include <cstdint>
#include <string>

namespace quarvex::client {

// Code 0 is success; the client itself makes 4, 9, 10 and 11, every other code is the server's.
struct Error {
  Error(uint16_t code, const std::string& text) : code(code), text(text) {}

  uint16_t code;
  std::string text;
};

}  // namespace quarvex::client
