#pragma once
// Builds a store file page by page: a header, map entries, index pages with slots at raw
// positions, data chunks with frame records and blocks; one-field corruptors; sparse output.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "support/store_builder/store_layout.h"

namespace store_builder {

struct Frame {
  uint64_t time = 0;
  std::vector<uint8_t> payload;  // stored as is (for an encrypted frame: the ciphertext)
  bool marker = false;
  bool crc = false;                         // a CRC-16 of the payload follows it
  std::optional<std::vector<uint8_t>> signature;  // 256 bytes
  std::optional<std::vector<uint8_t>> iv;         // 16 bytes; marks the frame encrypted
};

class StoreBuilder {
 public:
  // A valid, empty store: header (version 1), zero map, N = chunk_count chunks of C bytes.
  StoreBuilder(uint64_t chunk_size, uint64_t chunk_count, uint64_t identifier);

  uint64_t chunk_size() const { return chunk_size_; }
  uint64_t chunk_count() const { return chunk_count_; }
  uint64_t header_chunks() const { return (4 * chunk_count_ + chunk_size_ - 1) / chunk_size_; }
  uint64_t size() const { return size_; }

  static uint64_t MapEntryOffset(uint64_t chunk) { return kPage + 4 * chunk; }
  uint64_t ChunkOffset(uint64_t chunk) const { return kPage + chunk * chunk_size_; }
  uint64_t PageOffset(uint64_t chunk, uint64_t page) const { return ChunkOffset(chunk) + page * kPage; }
  uint64_t SlotOffset(uint64_t chunk, uint64_t page, unsigned slot) const {
    return PageOffset(chunk, page) + 4 + kSlotSize * slot;
  }

  // Map entry k with any kind byte (unknown kinds included).
  StoreBuilder& SetMapEntry(uint64_t chunk, uint32_t track, uint8_t kind);
  // Marks the chunk as an index chunk (map kind 1) and writes one of its pages.
  StoreBuilder& SetIndexPage(uint64_t chunk, uint64_t page, uint32_t track, const std::vector<SlotValue>& slots);
  // Marks the chunk as the track's data chunk and writes the frames as a writer lays them out:
  // blocks downward from the chunk end, records upward from the start, a zero record last.
  // Returns the write position (the lowest block byte).
  uint64_t SetDataChunk(uint64_t chunk, uint32_t track, const std::vector<Frame>& frames);

  // One-field corruptors.
  StoreBuilder& SetHeaderField(HeaderField field, uint64_t value);
  StoreBuilder& PutU8(uint64_t offset, uint8_t value);
  StoreBuilder& PutU16(uint64_t offset, uint16_t value);
  StoreBuilder& PutU32(uint64_t offset, uint32_t value);
  StoreBuilder& PutU64(uint64_t offset, uint64_t value);
  StoreBuilder& PutBytes(uint64_t offset, const std::vector<uint8_t>& bytes);
  // Cuts or extends the file (a wrong size is a corruption too).
  StoreBuilder& Resize(uint64_t size);

  // The file, written sparsely (pages never set stay holes), replacing whatever was there.
  void WriteTo(const std::filesystem::path& path) const;
  std::vector<uint8_t> ToBytes() const;
  // The pages set so far, by page number (for copying into a sparse file of another kind).
  const std::map<uint64_t, std::array<uint8_t, kPage>>& pages() const { return pages_; }

 private:
  uint8_t* Byte(uint64_t offset);
  void PutLe(uint64_t offset, uint64_t value, unsigned width);

  uint64_t chunk_size_;
  uint64_t chunk_count_;
  uint64_t size_;
  std::map<uint64_t, std::array<uint8_t, kPage>> pages_;
};

}  // namespace store_builder
