/*
 * Produces random text, bytes, floats and points from three kinds of source. GenerateRandomString
 * draws on OpenSSL and ends the process if that fails. GenerateRandomPoints uses a local Boost
 * engine and depends only on its arguments. The others take their engine from ThreadGenerator,
 * whose thread_local state needs no lock; its output is predictable, so secrets must not come from
 * it.
 */
#include "utility/random.h"

#include <openssl/rand.h>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include <array>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

namespace utility {

namespace {

constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

// One generator per calling function and thread, seeded from a single random_device value.
template <typename Tag>
std::mt19937& ThreadGenerator() {
  thread_local std::mt19937 generator(std::random_device{}());
  return generator;
}

// Empty types used only as template arguments: each one selects a separate ThreadGenerator
// instantiation and so a separate engine.
struct WStringTag {};
struct DataTag {};
struct BytesTag {};
struct FillTag {};
struct FloatsTag {};

}  // namespace

std::string GenerateRandomString(uint32_t length) {
  std::string out;
  out.reserve(length);
  std::array<unsigned char, 256> pool{};
  // Starting as if the pool were used up makes the first pass fill it; a length of 0 draws
  // nothing.
  size_t used = pool.size();
  while (out.size() < length) {
    if (used == pool.size()) {
      if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1) {
        std::abort();  // no secure randomness: continuing would hand out guessable nonces
      }
      used = 0;
    }
    // Byte 247 is the last one kept: 247 % 62 = 61 picks the final character, while 248 would
    // start a fifth, incomplete round.
    const unsigned char byte = pool[used++];
    // 248 = 4 * 62: rejecting the top values keeps every character equally likely.
    if (byte < 248) out.push_back(kAlphabet[byte % kAlphabet.size()]);
  }
  return out;
}

std::wstring GenerateRandomWString(uint32_t length) {
  thread_local std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  auto& generator = ThreadGenerator<WStringTag>();
  std::wstring out(length, L'\0');
  for (auto& c : out) c = static_cast<wchar_t>(kAlphabet[pick(generator)]);
  return out;
}

std::vector<int8_t> GenerateRandomData(uint32_t count) {
  // Draws int and narrows afterwards, because the standard does not allow uniform_int_distribution
  // over character-sized types.
  thread_local std::uniform_int_distribution<int> pick(-128, 127);
  auto& generator = ThreadGenerator<DataTag>();
  std::vector<int8_t> out(count);
  for (auto& b : out) b = static_cast<int8_t>(pick(generator));
  return out;
}

std::vector<uint8_t> GenerateRandomBytes(uint32_t count) {
  thread_local std::uniform_int_distribution<int> pick(0, 255);
  auto& generator = ThreadGenerator<BytesTag>();
  std::vector<uint8_t> out(count);
  for (auto& b : out) b = static_cast<uint8_t>(pick(generator));
  return out;
}

void FillRandomBytes(void* buffer, uint64_t length) {
  thread_local std::uniform_int_distribution<int> pick(0, 255);
  auto& generator = ThreadGenerator<FillTag>();
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint64_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(pick(generator));
}

std::vector<float> GenerateRandomFloats(uint32_t count) {
  thread_local std::uniform_int_distribution<uint32_t> pick(0, UINT32_MAX);
  auto& generator = ThreadGenerator<FloatsTag>();
  std::vector<float> out(count);
  for (auto& f : out) {
    // 24 bits of randomness: the most a float fraction in [0, 1) carries exactly.
    const float fraction = static_cast<float>(pick(generator) >> 8) * 0x1p-24f;
    // A fraction of 0 gives FLT_MIN, and one of 0.5 gives about half of FLT_MAX.
    f = fraction * (FLT_MAX - FLT_MIN) + FLT_MIN;
  }
  return out;
}

std::vector<std::pair<int32_t, int32_t>> GenerateRandomPoints(uint32_t seed, int32_t n,
                                                              int32_t maximum) {
  std::vector<std::pair<int32_t, int32_t>> out;
  if (n <= 0 || maximum < 0) return out;
  // Boost's distributions are used because the standard leaves the algorithm of its own to each
  // library, so equal seeds could give different points.
  boost::random::mt19937 generator(seed);
  boost::random::uniform_int_distribution<int32_t> count_pick(0, n);
  boost::random::uniform_int_distribution<int32_t> value_pick(0, maximum);
  // The sum is taken in 64 bits since it can reach 2 * n, beyond int32_t for a large n. This draw
  // comes first, so it shifts the whole sequence after it.
  const int64_t count = int64_t{n} + count_pick(generator);
  out.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    // Separate statements fix the order of the two draws; as arguments of one call their order
    // would be up to the compiler. Draws 3 and 7 are stored as (7, 3).
    const int32_t a = value_pick(generator);
    const int32_t b = value_pick(generator);
    out.emplace_back(b, a);
  }
  return out;
}

}  // namespace utility
