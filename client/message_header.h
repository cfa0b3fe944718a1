#pragma once
// The 12-byte frame header in front of every message, in both directions.
//
// | offset | width  | field      | meaning                                              |
// |--------|--------|------------|------------------------------------------------------|
// | 0      | uint32 | `size`     | payload bytes after the header (0: header alone)     |
// | 4      | uint32 | `flags`    | bit 0 error reply, bit 1 zlib payload; others ignored |
// | 8      | uint16 | `message`  | message number                                       |
// | 10     | uint16 | `sequence` | sequence number of the request                       |
//
// All little-endian, no padding: message 27, sequence 1, no payload is
// 00 00 00 00 | 00 00 00 00 | 1B 00 | 01 00.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "client/message.h"

namespace quarvex::client {

class MessageHeader {
 public:
  static constexpr size_t kSize = 12;
  static constexpr uint32_t kErrorFlag = 1u << 0;
  static constexpr uint32_t kCompressedFlag = 1u << 1;

  MessageHeader() = default;
  MessageHeader(uint32_t size, bool error, bool compressed, Message message, uint16_t sequence);

  Message GetMessage() const { return message; }
  bool GetError() const { return (flags & kErrorFlag) != 0; }
  bool GetCompressed() const { return (flags & kCompressedFlag) != 0; }

  // Writes the 12 wire bytes.
  std::array<uint8_t, kSize> Encode() const;
  // Reads a header from the first 12 bytes; empty when fewer are given. Unknown flag bits are
  // kept in `flags` but never change GetError or GetCompressed.
  static std::optional<MessageHeader> Decode(const uint8_t* data, size_t length);

  uint32_t size = 0;
  uint32_t flags = 0;
  Message message{};
  uint16_t sequence = 0;
};

}  // namespace quarvex::client
