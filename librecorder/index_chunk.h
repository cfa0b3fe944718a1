#pragma once
// An index chunk held whole in memory: C / 4096 index pages, each written back on its own.

#include <cstdint>
#include <vector>

#include "librecorder/aligned_buffer.h"
#include "librecorder/chunk_ref.h"

namespace librecorder {

class IndexChunk {
 public:
  IndexChunk() = default;
  IndexChunk(const IndexChunk&) = delete;
  IndexChunk& operator=(const IndexChunk&) = delete;

  // Under the store's mutex: a fresh buffer of C bytes, read from the chunk (1001100), or
  // with `format` zeroed and written over it (1200). 1001101 when the buffer cannot be had.
  int Load(ChunkRef where, bool format);
  // Zeroes the buffer and writes it over the chunk (1200); takes no lock.
  int Clear();

  std::vector<uint8_t*> GetPages();
  uint64_t GetPageCount() const { return buffer_.size() / kPageSize; }
  uint8_t* GetPage(uint64_t p) { return buffer_.data() + p * kPageSize; }
  const ChunkRef& GetWhere() const { return where_; }
  File* GetFile() const { return where_.file; }

  // Writes the 4096 bytes of `source` (page-aligned) over the place of `page` in the file
  // (1001300). The first form takes the store's mutex; callers of the second hold it.
  int WritePage(const uint8_t* page, const uint8_t* source);
  int WritePageUnlocked(const uint8_t* page, const uint8_t* source);
  // Whether the page's bytes in memory are those last read from or written to its place.
  bool IsPageOnDisk(const uint8_t* page) const;
  // Whether the page is on its store's free page list; the store keeps this in step with the
  // list, so that asking costs nothing however long the list is.
  bool IsFreeListed(const uint8_t* page) const;
  void SetFreeListed(const uint8_t* page, bool listed);
  // Whether the opening holds the page back: it claims a chunk that it gives to another track or
  // to none. No track takes it, it is not freed and nothing writes it.
  bool IsHeld(const uint8_t* page) const;
  void SetHeld(const uint8_t* page);

 private:
  uint64_t PageNumber(const uint8_t* page) const { return static_cast<uint64_t>(page - buffer_.data()) / kPageSize; }

  ChunkRef where_;
  AlignedBuffer buffer_;
  std::vector<uint64_t> on_disk_;  // per page, a hash of the bytes at its place in the file
  std::vector<bool> free_listed_;  // per page
  std::vector<bool> held_;         // per page
};

}  // namespace librecorder
