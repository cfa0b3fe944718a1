/*
 * Builds a store image in memory, holding just the pages that have been touched. The setters turn
 * chunk, page and slot numbers into byte offsets, and their writes end in Byte, which creates
 * pages on demand. WriteTo and ToBytes then render the image at size_ bytes, with zeros wherever
 * nothing was written. Setters can be called again to overwrite earlier values.
 */
#include "support/store_builder/store_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace store_builder {

StoreBuilder::StoreBuilder(uint64_t chunk_size, uint64_t chunk_count, uint64_t identifier)
    : chunk_size_(chunk_size), chunk_count_(chunk_count), size_(kPage + chunk_size * chunk_count) {
  SetHeaderField(HeaderField::kVersion, 1);
  SetHeaderField(HeaderField::kSignature, kSignature);
  SetHeaderField(HeaderField::kChunkSize, chunk_size);
  SetHeaderField(HeaderField::kIdentifier, identifier);
}

// The offset is not checked against size_; bytes beyond it are kept but left out of the output.
uint8_t* StoreBuilder::Byte(uint64_t offset) {
  auto [it, added] = pages_.try_emplace(offset / kPage);
  if (added) it->second.fill(0);
  return it->second.data() + offset % kPage;
}

// Writes the low byte first, so 0x0102 with width 2 is stored as 02 01. Going byte by byte lets a
// value straddle two pages.
void StoreBuilder::PutLe(uint64_t offset, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) *Byte(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

StoreBuilder& StoreBuilder::SetMapEntry(uint64_t chunk, uint32_t track, uint8_t kind) {
  // The track takes the low 24 bits of the entry and the kind its fourth byte, so track 0x01000005
  // is stored as 5.
  PutLe(MapEntryOffset(chunk), track & 0xFFFFFF, 3);
  PutU8(MapEntryOffset(chunk) + 3, kind);
  return *this;
}

// Slots not listed keep their earlier contents, and slots listed before an out-of-range one are
// already written when it throws.
StoreBuilder& StoreBuilder::SetIndexPage(uint64_t chunk, uint64_t page, uint32_t track,
                                         const std::vector<SlotValue>& slots) {
  SetMapEntry(chunk, 0, kIndex);
  PutU32(PageOffset(chunk, page), track);
  for (const SlotValue& s : slots) {
    if (s.slot >= kSlots) throw std::out_of_range("slot");
    PutU64(SlotOffset(chunk, page, s.slot), s.chunk);
    PutU64(SlotOffset(chunk, page, s.slot) + 8, s.start);
    PutU64(SlotOffset(chunk, page, s.slot) + 16, s.end);
  }
  return *this;
}

// Records grow from the front of the chunk while blocks are packed downwards from its end. Returns
// the chunk-relative offset of the lowest block, or the chunk size if there are no frames.
uint64_t StoreBuilder::SetDataChunk(uint64_t chunk, uint32_t track, const std::vector<Frame>& frames) {
  SetMapEntry(chunk, track, kData);
  const uint64_t base = ChunkOffset(chunk);
  uint64_t position = chunk_size_;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    std::vector<uint8_t> block = f.payload;
    uint64_t flags = f.marker ? kFlagMarker : 0;
    if (f.crc) {
      // The checksum covers the payload alone. Trailers follow it in a fixed order: checksum,
      // signature, IV.
      const uint16_t crc = Crc16Xmodem(f.payload.data(), f.payload.size());
      block.push_back(static_cast<uint8_t>(crc));
      block.push_back(static_cast<uint8_t>(crc >> 8));
      flags |= kFlagCrc;
    }
    if (f.signature) {
      block.insert(block.end(), f.signature->begin(), f.signature->end());
      flags |= kFlagSignature;
    }
    if (f.iv) {
      block.insert(block.end(), f.iv->begin(), f.iv->end());
      flags |= kFlagEncrypted;
    }
    // Counts this record, those before it and the closing zero record, hence i + 2. It also keeps
    // the subtraction below from wrapping.
    if (block.size() + kRecordSize * (i + 2) > position) throw std::length_error("frames do not fit");
    position -= block.size();
    PutBytes(base + position, block);
    const uint64_t record = base + kRecordSize * i;
    PutU32(record, static_cast<uint32_t>(position));
    // The stored length excludes the trailers; the flags tell which of them follow.
    PutU32(record + 4, static_cast<uint32_t>(f.payload.size()));
    PutU64(record + 8, f.time);
    PutU64(record + 16, flags);
  }
  // The zero record ends the list, even where a longer list was written before.
  PutBytes(base + kRecordSize * frames.size(), std::vector<uint8_t>(kRecordSize, 0));
  return position;
}

StoreBuilder& StoreBuilder::SetHeaderField(HeaderField field, uint64_t value) {
  PutLe(HeaderFieldOffset(field), value, HeaderFieldWidth(field));
  return *this;
}

StoreBuilder& StoreBuilder::PutU8(uint64_t offset, uint8_t value) {
  *Byte(offset) = value;
  return *this;
}
StoreBuilder& StoreBuilder::PutU16(uint64_t offset, uint16_t value) {
  PutLe(offset, value, 2);
  return *this;
}
StoreBuilder& StoreBuilder::PutU32(uint64_t offset, uint32_t value) {
  PutLe(offset, value, 4);
  return *this;
}
StoreBuilder& StoreBuilder::PutU64(uint64_t offset, uint64_t value) {
  PutLe(offset, value, 8);
  return *this;
}
StoreBuilder& StoreBuilder::PutBytes(uint64_t offset, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) *Byte(offset + i) = bytes[i];
  return *this;
}

// Pages past a smaller size are not dropped, so growing again brings them back.
StoreBuilder& StoreBuilder::Resize(uint64_t size) {
  size_ = size;
  return *this;
}

void StoreBuilder::WriteTo(const std::filesystem::path& path) const {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  // Extending the new file makes unwritten pages read as zeros.
  bool ok = ::ftruncate(fd, static_cast<off_t>(size_)) == 0;
  for (const auto& [page, bytes] : pages_) {
    const uint64_t offset = page * kPage;
    // Stopping here relies on pages_ being visited in ascending order.
    if (!ok || offset >= size_) break;
    const uint64_t n = std::min<uint64_t>(kPage, size_ - offset);
    // A short write counts as failure.
    ok = ::pwrite(fd, bytes.data(), n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  }
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> StoreBuilder::ToBytes() const {
  std::vector<uint8_t> bytes(size_, 0);
  for (const auto& [page, data] : pages_) {
    const uint64_t offset = page * kPage;
    if (offset >= size_) break;
    // The last page is cut where the image ends inside it.
    std::memcpy(bytes.data() + offset, data.data(), std::min<uint64_t>(kPage, size_ - offset));
  }
  return bytes;
}

}  // namespace store_builder
