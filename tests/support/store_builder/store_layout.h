#pragma once
// The store format as the test fixtures see it, written down independently of the library.
//
// | file offset  | size | content                                                   |
// |--------------|------|-----------------------------------------------------------|
// | 0            | 4096 | header: u32 version @0, u64 signature @4, u64 C @12, u64 id @20 |
// | 4096 + k*C   | C    | chunk k; the chunk map (4 bytes per chunk) fills the first chunks |
//
// Map entry: track id in bytes 0-2, kind in byte 3 (0 free, 1 index, 2 data).
// Index page: u32 track id @0, slot s (u64 chunk, u64 start, u64 end) @4+24s, s < 170.
// Data chunk: records {u32 offset, u32 size, u64 time, u64 flags} @24i, blocks from the end.

#include <cstdint>

namespace store_builder {

inline constexpr uint64_t kPage = 4096;
inline constexpr uint64_t kSignature = 0x0056021A978E4160ULL;
inline constexpr uint64_t kMinChunkSize = 262144;
inline constexpr unsigned kSlots = 170;
inline constexpr uint64_t kSlotSize = 24;
inline constexpr uint64_t kRecordSize = 24;

enum class HeaderField { kVersion, kSignature, kChunkSize, kIdentifier };
inline constexpr uint64_t HeaderFieldOffset(HeaderField f) {
  switch (f) {
    case HeaderField::kVersion: return 0;
    case HeaderField::kSignature: return 4;
    case HeaderField::kChunkSize: return 12;
    case HeaderField::kIdentifier: return 20;
  }
  return 0;
}
inline constexpr unsigned HeaderFieldWidth(HeaderField f) { return f == HeaderField::kVersion ? 4 : 8; }

enum Kind : uint8_t { kFree = 0, kIndex = 1, kData = 2 };

// Frame flag bits.
inline constexpr uint64_t kFlagMarker = 1;
inline constexpr uint64_t kFlagCrc = 2;
inline constexpr uint64_t kFlagSignature = 4;
inline constexpr uint64_t kFlagEncrypted = 8;

struct SlotValue {
  unsigned slot = 0;
  uint64_t chunk = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};

// CRC-16/XMODEM, bit by bit, as the fixture's own reference.
inline uint16_t Crc16Xmodem(const uint8_t* data, uint64_t size, uint16_t crc = 0) {
  for (uint64_t i = 0; i < size; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int b = 0; b < 8; ++b) {
      crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace store_builder
