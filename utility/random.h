#pragma once
// Random data helpers. Each generator below except GenerateRandomString and
// GenerateRandomPoints has its own per-thread mt19937, seeded once from std::random_device.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace utility {

// Text of `length` characters drawn uniformly from [0-9A-Za-z] with a cryptographically
// secure source; it also serves as a Digest client nonce.
std::string GenerateRandomString(uint32_t length);

// Wide text of `length` characters drawn uniformly from the same 62 characters.
std::wstring GenerateRandomWString(uint32_t length);

// `count` signed bytes, each uniform in -128..127.
std::vector<int8_t> GenerateRandomData(uint32_t count);
// `count` bytes, each uniform in 0..255.
std::vector<uint8_t> GenerateRandomBytes(uint32_t count);
void FillRandomBytes(void* buffer, uint64_t length);
// `count` floats uniform between the smallest positive normal float and the largest float.
std::vector<float> GenerateRandomFloats(uint32_t count);

// Reproducible points: a Boost mt19937 seeded with `seed` draws count = n + uniform(0..n)
// pairs, each (b, a) of two draws a, b uniform in 0..maximum. Empty when n or maximum is
// negative.
std::vector<std::pair<int32_t, int32_t>> GenerateRandomPoints(uint32_t seed, int32_t n,
                                                              int32_t maximum);

}  // namespace utility
