#pragma once
// Reads a store file's bytes as they are on disk, to check what the library wrote.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/store_builder/store_layout.h"

namespace store_builder {

struct RecordValue {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint64_t time = 0;
  uint64_t flags = 0;
  friend bool operator==(const RecordValue&, const RecordValue&) = default;
};

struct MapValue {
  uint32_t track = 0;
  uint8_t kind = 0;
  friend bool operator==(const MapValue&, const MapValue&) = default;
};

class StoreReader {
 public:
  explicit StoreReader(const std::filesystem::path& path);
  explicit StoreReader(std::vector<uint8_t> bytes);

  uint64_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint64_t U(uint64_t offset, unsigned width) const;
  uint64_t Header(HeaderField field) const;
  uint64_t chunk_size() const { return Header(HeaderField::kChunkSize); }
  bool IsZero(uint64_t offset, uint64_t length) const;

  MapValue MapEntry(uint64_t chunk) const;
  uint64_t PageOffset(uint64_t chunk, uint64_t page) const { return kPage + chunk * chunk_size() + page * kPage; }
  uint32_t PageTrack(uint64_t chunk, uint64_t page) const;
  SlotValue Slot(uint64_t chunk, uint64_t page, unsigned slot) const;
  // Frame record i of a data chunk, and bytes at a chunk-relative offset.
  RecordValue Record(uint64_t chunk, uint64_t index) const;
  std::vector<uint8_t> ChunkBytes(uint64_t chunk, uint64_t offset, uint64_t length) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace store_builder
