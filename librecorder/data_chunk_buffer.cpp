#include "librecorder/data_chunk_buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "platform/memory_advice.h"
#include "utility/crypto.h"

namespace librecorder {

namespace {

constexpr uint64_t kReadAheadBlockLimit = 4194304;
constexpr uint64_t kLargeChunk = 33587199;

uint64_t PageOf(uint64_t offset) { return offset / kPageSize; }
uint64_t RoundUpPage(uint64_t value) { return (value + kPageSize - 1) & ~(kPageSize - 1); }

}  // namespace

int DataChunkBuffer::Load(ChunkRef where, uint64_t& count, bool whole_use) {
  std::lock_guard<utility::RecursiveMutex> lock(where.file->GetMutex());
  where_ = where;
  chunk_size_ = where.file->GetChunkSize();
  valid_.clear();
  page_count_ = 0;
  flushed_ = 0;
  bad_end_ = false;
  if (chunk_size_ == 0) {
    bytes_.Reset();
    return kLoadNoEnd;
  }
  // Never zeroed whole: pages are read in before they are used, a page written in part is
  // zeroed first, and the first flush of a new chunk zeroes the pages no frame has touched.
  // So the bytes of a buffer used before for another chunk of the same size can stay: the
  // memory is kept, and a large chunk does not fault in every page again.
  if (bytes_.size() != chunk_size_) {
    if (!bytes_.AllocateUninitialized(chunk_size_)) return kLoadAlloc;
    large_pages_ = false;
  }
  zeroed_ = false;
  page_count_ = chunk_size_ / kPageSize;
  valid_.assign(page_count_, false);
  if ((count == 0 || whole_use) && !large_pages_) {
    // A new chunk: frames fill it and its first flush writes every page; a cursor reads its
    // chunk through. With large pages a 64 MiB buffer faults in some 500 times, not 16384,
    // and a direct transfer pins a few large pages instead of thousands of small ones.
    platform::AdviseWholeUse(bytes_.data(), bytes_.size());
    large_pages_ = true;
  }
  if (count == 0) return 0;
  if (count != kUndetermined) {
    // One record more than fits cannot be a count this chunk ever had.
    if (count >= RecordCapacity()) return kLoadKnownRead;
    if (ReadPages(0, PageOf(RoundUpPage(kFrameRecordSize * count))) != 0) return kLoadKnownRead;
    flushed_ = count;
    return 0;
  }
  // A look at the records (a track's opening) takes the first page the store's opening read; a
  // reader or writer reads its chunk as it is now.
  const int code = ScanRecords(count, !whole_use);
  if (code == 0) flushed_ = count;
  return code;
}

int DataChunkBuffer::ScanRecords(uint64_t& count, bool kept_page) {
  uint64_t read = 0;
  if (kept_page && where_.file->TakeFirstPage(where_.chunk, bytes_.data())) {
    MarkValid(0, 1);
    read = kPageSize;
  }
  uint64_t prev_end = chunk_size_;
  uint64_t prev_time = 0;
  for (uint64_t i = 0;; ++i) {
    if (kFrameRecordSize * (i + 1) > read) {
      if (read >= chunk_size_) return kLoadNoEnd;
      const uint64_t end = std::min(read + kRecordScanStep, chunk_size_);
      if (ReadPages(PageOf(read), PageOf(end)) != 0) return kLoadScanRead;
      read = end;
    }
    const FrameRecord r = Record(i);
    if (r.offset == 0) {
      count = i;
      return 0;
    }
    // A block must lie above this record and the zero record after it, and below the
    // previous block; 64-bit sums so that no field can wrap. A record that breaks the order
    // ends the list: the records before it are proven, nothing after it is.
    if (r.offset < kFrameRecordSize * (i + 2) || r.offset + r.BlockLength() > prev_end || r.time < prev_time) {
      count = i;
      bad_end_ = true;
      return 0;
    }
    prev_end = r.offset;
    prev_time = r.time;
  }
}

int DataChunkBuffer::ReadPages(uint64_t first, uint64_t end) {
  if (first >= end) return 0;
  const uint64_t base = where_.file->ChunkOffset(where_.chunk);
  if (where_.file->Read(base + first * kPageSize, bytes_.data() + first * kPageSize, (end - first) * kPageSize) != 0) {
    return kIoTransfer;
  }
  MarkValid(first, end);
  return 0;
}

void DataChunkBuffer::MarkValid(uint64_t first, uint64_t end) {
  for (uint64_t p = first; p < end && p < page_count_; ++p) valid_[p] = true;
}

bool DataChunkBuffer::WriteBytes(uint64_t offset, const ByteSource* sources, int source_count) {
  uint64_t total = 0;
  for (int s = 0; s < source_count; ++s) total += sources[s].size;
  if (bytes_.empty() || offset > chunk_size_ || total > chunk_size_ - offset) return false;
  if (total != 0 && !zeroed_) {
    // Pages never read hold whatever the memory held before: the bytes of a page written in
    // part that this write does not cover start zero.
    const uint64_t first = PageOf(offset);
    const uint64_t last = PageOf(offset + total - 1);
    if (!valid_[first]) std::memset(bytes_.data() + first * kPageSize, 0, offset - first * kPageSize);
    if (!valid_[last]) {
      const uint64_t end = offset + total;
      std::memset(bytes_.data() + end, 0, (last + 1) * kPageSize - end);
    }
  }
  uint64_t at = offset;
  for (int s = 0; s < source_count; ++s) {
    if (sources[s].size != 0) std::memcpy(bytes_.data() + at, sources[s].data, sources[s].size);
    at += sources[s].size;
  }
  if (total != 0) MarkValid(PageOf(offset), PageOf(offset + total - 1) + 1);
  return true;
}

FrameResult DataChunkBuffer::ReadFrame(const uint8_t* key, uint64_t count, FrameCursor& cursor) {
  const uint64_t e = cursor.frame_index;
  if (e >= count || count >= RecordCapacity()) return {kReadBeyondPages, {}};
  {
    std::lock_guard<utility::RecursiveMutex> lock(where_.file->GetMutex());
    // The records of a chunk loaded for writing may not all be in memory yet.
    const uint64_t record_end = PageOf(kFrameRecordSize * count - 1) + 1;
    for (uint64_t p = 0; p < record_end; ++p) {
      if (!valid_[p] && ReadPages(p, p + 1) != 0) return {kReadPages, {}};
    }
  }
  const FrameRecord r = Record(e);
  const uint64_t block = r.BlockLength();
  if (r.offset + block > chunk_size_) return {kReadBeyondPages, {}};
  if (r.offset < kFrameRecordSize * (count + 1)) return {kReadPayloadBeyond, {}};
  if (block != 0) {
    const uint64_t first = PageOf(r.offset);
    const uint64_t last = PageOf(r.offset + block - 1);
    uint64_t i = first;
    while (i <= last && valid_[i]) ++i;
    if (i <= last) {
      uint64_t j = last;
      while (valid_[j]) --j;
      std::lock_guard<utility::RecursiveMutex> lock(where_.file->GetMutex());
      if (e == 0 || (e + 1 < count && IsPageValid(j + 1) && block < kReadAheadBlockLimit)) {
        // Sequential reading goes toward newer frames, which lie below: read ahead downwards.
        const uint64_t f = PageOf(Record(count - 1).offset);
        if (f >= page_count_) return {kReadPages, {}};
        if (i < f) return {kReadBelowNewest, {}};
        const uint64_t limit = chunk_size_ > kLargeChunk ? chunk_size_ / 32768 : 1024;
        for (uint64_t added = 0; i > f && added < limit && !valid_[i - 1]; ++added) --i;
      }
      // Only pages not yet in memory are read: the others may hold frames not flushed yet.
      for (uint64_t p = i; p <= j;) {
        if (valid_[p]) {
          ++p;
          continue;
        }
        uint64_t q = p;
        while (q <= j && !valid_[q]) ++q;
        if (ReadPages(p, q) != 0) return {kReadPages, {}};
        p = q;
      }
    }
  }
  FrameResult result;
  FrameView& view = result.view;
  const uint8_t* payload = bytes_.data() + r.offset;
  uint64_t after = uint64_t{r.offset} + r.size;
  if ((r.flags & kFlagCrc) != 0) {
    view.crc_present = true;
    view.crc = LoadU16(bytes_.data() + after);
    after += kCrcSize;
  }
  if ((r.flags & kFlagSignature) != 0) {
    view.signature = bytes_.data() + after;
    view.signature_length = kSignatureSize;
  }
  if ((r.flags & kFlagEncrypted) != 0) {
    const uint8_t* iv = bytes_.data() + r.offset + block - kIvSize;
    if (key == nullptr || utility::Decrypt(key, iv, payload, r.size, cursor.decrypted) != 0) {
      return {kFrameDecrypt, {}};
    }
    view.data = cursor.decrypted.data();
    view.size = static_cast<int32_t>(cursor.decrypted.size());
  } else {
    view.data = payload;
    view.size = static_cast<int32_t>(r.size);
  }
  view.time = r.time;
  view.marker = (r.flags & kFlagMarker) != 0;
  return result;
}

int DataChunkBuffer::WriteRange(uint64_t from, uint64_t to) {
  // Pages never loaded hold zeros here, not what is on disk: they are never written.
  const uint64_t base = where_.file->ChunkOffset(where_.chunk);
  for (uint64_t p = PageOf(from), end = std::min(PageOf(RoundUpPage(to)), page_count_); p < end;) {
    if (!valid_[p]) {
      ++p;
      continue;
    }
    uint64_t q = p;
    while (q < end && valid_[q]) ++q;
    if (where_.file->Write(base + p * kPageSize, bytes_.data() + p * kPageSize, (q - p) * kPageSize) != 0) return 1;
    p = q;
  }
  return 0;
}

int DataChunkBuffer::Flush(uint64_t count) {
  const uint64_t m = flushed_;
  const uint64_t n = count;
  if (bytes_.empty() || m == n) return 0;
  std::lock_guard<utility::RecursiveMutex> lock(where_.file->GetMutex());
  if (m == 0) {
    if (!zeroed_) {
      for (uint64_t p = 0; p < page_count_; ++p) {
        if (!valid_[p]) std::memset(bytes_.data() + p * kPageSize, 0, kPageSize);
      }
      zeroed_ = true;
    }
    MarkValid(0, page_count_);
    if (WriteRange(0, chunk_size_) != 0) return kFlushWhole;
    flushed_ = n;
    return 0;
  }
  if (n < m) {
    // Frames were dropped: the page holding the new end record is enough.
    if (WriteRange(kFrameRecordSize * n, kFrameRecordSize * (n + 1)) != 0) return kFlushFirstRecordPage;
    flushed_ = n;
    return 0;
  }
  const FrameRecord newest = Record(n - 1);
  const FrameRecord old = Record(m - 1);
  const uint64_t from = newest.offset & ~(kPageSize - 1);
  const uint64_t to = std::min(RoundUpPage(old.offset + old.BlockLength()), chunk_size_);
  if (from < to && WriteRange(from, to) != 0) return kFlushPayload;
  const uint64_t old_page = PageOf(kFrameRecordSize * (m - 1));
  // Up to the page of the zero record that ends the list.
  const uint64_t end_page = PageOf(kFrameRecordSize * (n + 1) + kFrameRecordSize - 1);
  if (end_page > old_page && WriteRange((old_page + 1) * kPageSize, (end_page + 1) * kPageSize) != 0) {
    return kFlushLaterRecords;
  }
  if (WriteRange(old_page * kPageSize, (old_page + 1) * kPageSize) != 0) return kFlushFirstRecordPage;
  flushed_ = n;
  return 0;
}

}  // namespace librecorder
