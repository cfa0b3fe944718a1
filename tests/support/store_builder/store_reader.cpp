/*
 * Loads a whole store into memory and decodes fields from it on demand, with no check that the
 * store makes sense. Integers go through one bounds-checked little-endian read, and map entries,
 * pages, slots and records are offset arithmetic on top of it. Chunk positions use the chunk size
 * found in the header at the time of the call, so a corrupted size moves where those methods look.
 * Reads beyond the end throw instead of returning zeros.
 */
#include "support/store_builder/store_reader.h"

#include <fstream>
#include <stdexcept>

namespace store_builder {

StoreReader::StoreReader(const std::filesystem::path& path) {
  // Opening at the end lets tellg give the file size; the position must go back to 0 before the
  // read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // In one read: stores run to megabytes, and the tests read them back after every step.
  bytes_.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()))) {
    throw std::runtime_error("cannot read " + path.string());
  }
}

StoreReader::StoreReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

uint64_t StoreReader::U(uint64_t offset, unsigned width) const {
  // Compares with the bytes that remain instead of adding offset and width, since that sum could
  // wrap. With 10 bytes, offset 8 and width 4, 4 > 2 throws.
  if (offset > bytes_.size() || width > bytes_.size() - offset) throw std::out_of_range("read past the file");
  uint64_t value = 0;
  // The lowest byte comes first; width must be at most 8 for the shift to stay in range.
  for (unsigned i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes_[offset + i]) << (8 * i);
  return value;
}

uint64_t StoreReader::Header(HeaderField field) const {
  return U(HeaderFieldOffset(field), HeaderFieldWidth(field));
}

bool StoreReader::IsZero(uint64_t offset, uint64_t length) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset) throw std::out_of_range("read past the file");
  for (uint64_t i = 0; i < length; ++i) {
    if (bytes_[offset + i] != 0) return false;
  }
  return true;
}

MapValue StoreReader::MapEntry(uint64_t chunk) const {
  const uint64_t raw = U(kPage + 4 * chunk, 4);
  // A raw value of 0x02ABCDEF splits into track 0xABCDEF and kind 2.
  return {static_cast<uint32_t>(raw & 0xFFFFFF), static_cast<uint8_t>(raw >> 24)};
}

uint32_t StoreReader::PageTrack(uint64_t chunk, uint64_t page) const {
  return static_cast<uint32_t>(U(PageOffset(chunk, page), 4));
}

SlotValue StoreReader::Slot(uint64_t chunk, uint64_t page, unsigned slot) const {
  const uint64_t at = PageOffset(chunk, page) + 4 + kSlotSize * slot;
  return {slot, U(at, 8), U(at + 8, 8), U(at + 16, 8)};
}

RecordValue StoreReader::Record(uint64_t chunk, uint64_t index) const {
  const uint64_t at = kPage + chunk * chunk_size() + kRecordSize * index;
  return {static_cast<uint32_t>(U(at, 4)), static_cast<uint32_t>(U(at + 4, 4)), U(at + 8, 8), U(at + 16, 8)};
}

std::vector<uint8_t> StoreReader::ChunkBytes(uint64_t chunk, uint64_t offset, uint64_t length) const {
  // The offset counts from the start of the chunk, so a record's offset can be passed in
  // unchanged.
  const uint64_t at = kPage + chunk * chunk_size() + offset;
  if (at > bytes_.size() || length > bytes_.size() - at) throw std::out_of_range("read past the file");
  return {bytes_.begin() + static_cast<long>(at), bytes_.begin() + static_cast<long>(at + length)};
}

}  // namespace store_builder
