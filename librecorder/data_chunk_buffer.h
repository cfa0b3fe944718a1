#pragma once
// The bytes of one data chunk in memory, loaded page by page on demand and shared by every
// reader and writer of the chunk.

#include <cstdint>
#include <vector>

#include "librecorder/aligned_buffer.h"
#include "librecorder/chunk_ref.h"
#include "librecorder/frame_cursor.h"
#include "librecorder/frame_record.h"

namespace librecorder {

struct ByteSource {
  const void* data = nullptr;
  uint64_t size = 0;
};

struct FrameResult {
  int code = 0;
  FrameView view;
};

class DataChunkBuffer {
 public:
  DataChunkBuffer() = default;
  DataChunkBuffer(const DataChunkBuffer&) = delete;
  DataChunkBuffer& operator=(const DataChunkBuffer&) = delete;

  // Bytes for the chunk (those of an earlier Load when the size matches, else fresh ones;
  // either way no page counts as loaded), then its records: none for a count of 0, the
  // record area for a known count, a scan for an undetermined one (which learns the count:
  // the records up to the zero record, or up to the first one out of order).
  // `whole_use`: the chunk's readers or writers will touch most of it (large pages).
  int Load(ChunkRef where, uint64_t& count, bool whole_use = false);
  // Copies the sources one after the other from `offset` and marks the pages written valid.
  // False when they would run past the chunk.
  bool WriteBytes(uint64_t offset, const ByteSource* sources, int source_count);
  FrameResult ReadFrame(const uint8_t* key, uint64_t count, FrameCursor& cursor);
  // Writes what changed since the last flush: payload pages, then later record pages, then
  // the first record page, so that a record never reaches the disk before its payload.
  int Flush(uint64_t count);

  // Record i; the caller keeps i below the records the chunk can hold.
  FrameRecord Record(uint64_t i) const { return FrameRecord::Parse(bytes_.data() + kFrameRecordSize * i); }
  // How many records fit before the chunk end (a guard for damaged counts).
  uint64_t RecordCapacity() const { return chunk_size_ / kFrameRecordSize; }
  uint64_t GetChunkSize() const { return chunk_size_; }
  uint8_t* data() { return bytes_.data(); }
  bool IsPageValid(uint64_t page) const { return page < valid_.size() && valid_[page]; }
  uint64_t GetFlushedCount() const { return flushed_; }
  // Whether the last scan ended at a record out of order rather than at a zero record.
  bool EndedAtBadRecord() const { return bad_end_; }

  uint32_t writers = 0;
  uint32_t readers = 0;

 private:
  int ReadPages(uint64_t first, uint64_t end);
  void MarkValid(uint64_t first, uint64_t end);
  int WriteRange(uint64_t from, uint64_t to);
  // With `kept_page`, the chunk's first page as the store's opening read it is taken when it is
  // there.
  int ScanRecords(uint64_t& count, bool kept_page);

  ChunkRef where_;
  uint64_t chunk_size_ = 0;
  AlignedBuffer bytes_;
  std::vector<bool> valid_;
  uint64_t page_count_ = 0;
  uint64_t flushed_ = 0;
  bool zeroed_ = false;  // every page not yet valid holds zeros
  bool large_pages_ = false;  // the bytes were advised for whole use
  bool bad_end_ = false;
};

}  // namespace librecorder
