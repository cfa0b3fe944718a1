/*
 * Searches raw buffers and swaps bits in place; SwapBits gets no length, so both bit indices must
 * lie inside the caller's buffer.
 */
#include "utility/bytes.h"

#include <string.h>  // memmem

namespace utility {

const void* FindBytes(const void* data, uint64_t data_length, const void* pattern,
                      uint64_t pattern_length) {
  if (data == nullptr || pattern == nullptr || data_length == 0 || pattern_length == 0) {
    return nullptr;
  }
  return ::memmem(data, data_length, pattern, pattern_length);
}

void SwapBits(void* buffer, uint32_t a, uint32_t b) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  const int bit_a = bytes[a / 8] >> (a % 8) & 1;
  const int bit_b = bytes[b / 8] >> (b % 8) & 1;
  // Two differing bits are swapped by flipping both; equal ones, including a == b, need no write.
  if (bit_a == bit_b) return;
  bytes[a / 8] ^= static_cast<uint8_t>(1u << (a % 8));
  bytes[b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
}

}  // namespace utility
