#pragma once
// A read position on a track: one frame of one data chunk, and a running frame number.

#include <cstdint>
#include <vector>

namespace librecorder {

struct FrameCursor {
  static constexpr uint64_t kInvalid = ~uint64_t{0};

  uint64_t chunk_ordinal = kInvalid;  // minus the track's removed count: index of its chunk
  uint64_t frame_index = 0;
  uint64_t frame_number = 0;
  std::vector<uint8_t> decrypted;  // receives the plaintext of encrypted frames

  bool IsValid() const { return chunk_ordinal != kInvalid; }
};

}  // namespace librecorder
