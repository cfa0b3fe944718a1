/*
 * Converts the frame header between its fields and 12 little-endian bytes. Integers are taken
 * apart and rebuilt by shifts, so neither host byte order nor struct padding matters. Encode and
 * Decode use the same offsets and must change together.
 */
#include "client/message_header.h"

namespace quarvex::client {
namespace {

void Put16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t Get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

uint32_t Get32(const uint8_t* in) {
  uint32_t value = 0;
  // Highest byte first: 1B 00 00 00 adds 0, 0, 0 and then 0x1B, giving 27.
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

MessageHeader::MessageHeader(uint32_t size, bool error, bool compressed, Message message,
                             uint16_t sequence)
    : size(size),
      flags((error ? kErrorFlag : 0u) | (compressed ? kCompressedFlag : 0u)),
      message(message),
      sequence(sequence) {}

std::array<uint8_t, MessageHeader::kSize> MessageHeader::Encode() const {
  std::array<uint8_t, kSize> out{};
  Put32(&out[0], size);
  Put32(&out[4], flags);
  Put16(&out[8], static_cast<uint16_t>(message));
  Put16(&out[10], sequence);
  return out;
}

std::optional<MessageHeader> MessageHeader::Decode(const uint8_t* data, size_t length) {
  // Bytes after the twelfth are ignored, so the payload may follow in the same buffer.
  if (data == nullptr || length < kSize) return std::nullopt;
  MessageHeader header;
  header.size = Get32(&data[0]);
  header.flags = Get32(&data[4]);
  header.message = static_cast<Message>(Get16(&data[8]));
  header.sequence = Get16(&data[10]);
  return header;
}

}  // namespace quarvex::client
