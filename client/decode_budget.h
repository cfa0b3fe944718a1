#pragma once
// A bound on what one received body may make the converters copy. FlatBuffers lets many
// offsets point at one string, vector or table, so a small body that verifies can still ask
// for gigabytes of records. Every element and every string byte copied out of a body is
// charged here; a frame over its budget is treated as one that failed verification.

#include <cstddef>
#include <cstdint>
#include <exception>

namespace quarvex::client {

// Honest bodies copy out a few times their own size; aliasing bodies copy out their size
// times the fan-out.
inline constexpr uint64_t kDecodeBudgetPerBodyByte = 16;
// Small bodies get at least this much, so that a short reply is never refused.
inline constexpr uint64_t kDecodeBudgetFloor = uint64_t{1} << 20;
// No body, however large, may make the converters copy out more than this: a large body
// whose offsets alias one small string would otherwise stay within its per-byte budget and
// still have the client hold gigabytes while its callback runs.
inline constexpr uint64_t kDecodeBudgetMax = uint64_t{256} << 20;

struct DecodeBudgetExceeded : std::exception {
  const char* what() const noexcept override { return "decode budget exceeded"; }
};

class DecodeBudget {
 public:
  explicit DecodeBudget(size_t body_size)
      : left_(body_size >= (kDecodeBudgetMax - kDecodeBudgetFloor) / kDecodeBudgetPerBodyByte
                  ? kDecodeBudgetMax
                  : kDecodeBudgetFloor + kDecodeBudgetPerBodyByte * body_size) {}

  // Throws DecodeBudgetExceeded when `bytes` is more than what is left; the decoder of the
  // frame catches it and treats the frame as unverifiable.
  void Charge(uint64_t bytes) {
    if (bytes > left_) throw DecodeBudgetExceeded();
    left_ -= bytes;
  }

  uint64_t Left() const { return left_; }

 private:
  uint64_t left_;
};

}  // namespace quarvex::client
