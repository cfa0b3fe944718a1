#pragma once
// A frame record as stored at the start of a data chunk, and the view of a frame read back.

#include <cstdint>

#include "librecorder/format.h"
#include "librecorder/little_endian.h"

namespace librecorder {

inline constexpr uint64_t kFlagMarker = 1;
inline constexpr uint64_t kFlagCrc = 2;
inline constexpr uint64_t kFlagSignature = 4;
inline constexpr uint64_t kFlagEncrypted = 8;

inline constexpr uint64_t kCrcSize = 2;
inline constexpr uint64_t kSignatureSize = 256;
inline constexpr uint64_t kIvSize = 16;
inline constexpr uint64_t kAesBlock = 16;
inline constexpr uint64_t kUndetermined = ~uint64_t{0};

struct FrameRecord {
  uint32_t offset = 0;  // payload start in the chunk; 0 ends the records
  uint32_t size = 0;    // payload bytes
  uint64_t time = 0;
  uint64_t flags = 0;

  static FrameRecord Parse(const uint8_t* p) {
    return {LoadU32(p), LoadU32(p + 4), LoadU64(p + 8), LoadU64(p + 16)};
  }
  void Serialize(uint8_t* p) const {
    StoreU32(p, offset);
    StoreU32(p + 4, size);
    StoreU64(p + 8, time);
    StoreU64(p + 16, flags);
  }
  // Payload, CRC, signature and IV, in 64 bits so that no field can wrap.
  uint64_t BlockLength() const {
    return uint64_t{size} + ((flags & kFlagCrc) != 0 ? kCrcSize : 0) +
           ((flags & kFlagSignature) != 0 ? kSignatureSize : 0) + ((flags & kFlagEncrypted) != 0 ? kIvSize : 0);
  }
};

// Statuses of a view without a frame.
inline constexpr int32_t kViewAfterLast = -2;
inline constexpr int32_t kViewBeforeFirst = -3;
inline constexpr int32_t kViewNoFrames = -4;
inline constexpr int32_t kViewNoCursor = -5;

struct FrameView {
  const uint8_t* data = nullptr;
  int32_t size = 0;  // or a negative status
  uint64_t time = 0;
  bool marker = false;
  bool crc_present = false;
  uint16_t crc = 0;
  const uint8_t* signature = nullptr;
  uint64_t signature_length = 0;

  // False without a CRC; otherwise whether the plaintext matches it.
  bool VerifyCrc() const;
};

}  // namespace librecorder
