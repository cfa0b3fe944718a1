#pragma once
// Writes bit fields and Exp-Golomb codes for hand-built H.264 parameter sets.

#include <cstdint>
#include <vector>

namespace decoder_test {

class BitWriter {
 public:
  void Bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Ue(uint64_t value) {
    const uint64_t v = value + 1;
    int n = 0;
    while ((v >> (n + 1)) != 0) ++n;
    Bits(0, n);
    Bits(v, n + 1);
  }
  void Se(int64_t value) { Ue(value > 0 ? 2 * static_cast<uint64_t>(value) - 1 : 2 * static_cast<uint64_t>(-value)); }
  // The bytes, the last one padded with zero bits.
  std::vector<uint8_t> Finish() {
    std::vector<uint8_t> out = bytes_;
    if (count_ % 8 != 0) out.push_back(static_cast<uint8_t>(current_ << (8 - count_ % 8)));
    return out;
  }

 private:
  void Bit(uint64_t bit) {
    current_ = static_cast<uint8_t>((current_ << 1) | bit);
    if (++count_ % 8 == 0) {
      bytes_.push_back(current_);
      current_ = 0;
    }
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  uint64_t count_ = 0;
};

// A NAL unit with emulation-prevention bytes: 03 after every 00 00 that precedes 00 to 03.
inline std::vector<uint8_t> EscapeNal(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (const uint8_t b : raw) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace decoder_test
