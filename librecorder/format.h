#pragma once
// The bytes of a recording store on disk.
//
// | file offset     | size | content                                   |
// |-----------------|------|-------------------------------------------|
// | 0               | 4096 | header page                               |
// | 4096 + k * C    | C    | chunk k, k = 0 .. N-1 (N >= 3)            |
//
// Header: u32 version (0 or 1) at 0; u64 signature at 4; u64 chunk size C at 12; u64 store
// identifier at 20; zeros to 4096. The chunk map (N entries of 4 bytes from offset 4096) fills
// the first H = ceil(4N / C) chunks; entry bytes 0-2 are a track id, byte 3 the kind.
// Index page: u32 track id, then 170 entries {u64 data chunk, u64 start, u64 end}, 12 zero bytes.
// Data chunk: 24-byte frame records {u32 offset, u32 size, u64 time, u64 flags} from the chunk
// start, ended by a record with offset 0; frame blocks from the chunk end downwards.

#include <cstdint>

#include "librecorder/little_endian.h"

namespace librecorder {

inline constexpr uint64_t kPageSize = 4096;
inline constexpr uint32_t kVersion = 1;
inline constexpr uint64_t kSignature = 0x0056021A978E4160ULL;
inline constexpr uint64_t kChunkSizeUnit = 262144;
// Chunk-relative offsets and whole-chunk transfers are 32-bit, so C stays below 2^31.
inline constexpr uint64_t kChunkSizeLimit = uint64_t{1} << 31;
inline constexpr uint64_t kMinChunkCount = 3;

inline constexpr uint64_t kHeaderVersionOffset = 0;
inline constexpr uint64_t kHeaderSignatureOffset = 4;
inline constexpr uint64_t kHeaderChunkSizeOffset = 12;
inline constexpr uint64_t kHeaderIdentifierOffset = 20;

inline constexpr uint64_t kMapEntrySize = 4;
inline constexpr uint8_t kKindFree = 0;
inline constexpr uint8_t kKindIndex = 1;
inline constexpr uint8_t kKindData = 2;
inline constexpr uint32_t kMaxTrackId = 0xFFFFFF;  // track ids are 24-bit

inline constexpr uint64_t kSlotsPerPage = 170;
inline constexpr uint64_t kIndexEntrySize = 24;
inline constexpr uint64_t kFirstSlotOffset = 4;
// Entries of one chunk closer than this (in the frames' time unit) share one index entry,
// and time ranges closer than this are joined.
inline constexpr uint64_t kTimeGap = 5000;

inline constexpr uint64_t kFrameRecordSize = 24;
// A chunk's records are read in steps of this many bytes while their count is learned.
inline constexpr uint64_t kRecordScanStep = 131072;

// Allocations sized from the file are bounded, so that a damaged or hostile header cannot
// make an opening reserve absurd amounts of memory.
inline constexpr uint64_t kMaxMapBytes = uint64_t{1} << 30;
inline constexpr uint64_t kMaxIndexChunkBytes = uint64_t{4} << 30;

inline bool IsValidChunkSize(uint64_t c) {
  return c != 0 && c % kChunkSizeUnit == 0 && c < kChunkSizeLimit;
}

struct Header {
  uint32_t version = kVersion;
  uint64_t signature = kSignature;
  uint64_t chunk_size = 0;
  uint64_t identifier = 0;

  static Header Parse(const uint8_t* page) {
    Header h;
    h.version = LoadU32(page + kHeaderVersionOffset);
    h.signature = LoadU64(page + kHeaderSignatureOffset);
    h.chunk_size = LoadU64(page + kHeaderChunkSizeOffset);
    h.identifier = LoadU64(page + kHeaderIdentifierOffset);
    return h;
  }
  // Writes the fields into a page whose other bytes the caller has zeroed.
  void Serialize(uint8_t* page) const {
    StoreU32(page + kHeaderVersionOffset, version);
    StoreU64(page + kHeaderSignatureOffset, signature);
    StoreU64(page + kHeaderChunkSizeOffset, chunk_size);
    StoreU64(page + kHeaderIdentifierOffset, identifier);
  }
};

// One 4-byte chunk-map entry, kept as its little-endian value: track id in bits 0-23,
// kind in bits 24-31.
struct MapEntry {
  uint32_t raw = 0;

  static MapEntry Make(uint32_t track_id, uint8_t kind) {
    return {(track_id & kMaxTrackId) | (static_cast<uint32_t>(kind) << 24)};
  }
  uint32_t TrackId() const { return raw & kMaxTrackId; }
  uint8_t Kind() const { return static_cast<uint8_t>(raw >> 24); }
  friend bool operator==(MapEntry a, MapEntry b) { return a.raw == b.raw; }
};

}  // namespace librecorder
