#pragma once
// Byte-pattern search and bit swap over raw buffers.

#include <cstdint>

namespace utility {

// The first occurrence of the pattern in the data; null when either pointer is null,
// either length is 0, or the pattern does not occur.
const void* FindBytes(const void* data, uint64_t data_length, const void* pattern,
                      uint64_t pattern_length);

// Exchanges bits `a` and `b`; bit i is bit i % 8 (from the least significant) of byte i / 8.
void SwapBits(void* buffer, uint32_t a, uint32_t b);

}  // namespace utility
