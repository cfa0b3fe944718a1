/*
 * Searches and edits one index page's run of occupied slots directly in the buffer of its
 * IndexChunk. Parse or MakeFree sets the run's bounds, and the other methods rely on them.
 * Appending and removing change only memory and the bounds; the bytes reach the file when a write
 * method hands the page to the chunk. Copies share the page bytes but not first_ and last_, so an
 * edit through one copy leaves the bounds of the others stale.
 */
#include "librecorder/index_page_ref.h"

#include <cstring>

#include "librecorder/aligned_buffer.h"
#include "librecorder/format.h"
#include "librecorder/index_chunk.h"
#include "librecorder/result_codes.h"

namespace librecorder {

namespace {

constexpr uint32_t kLastSlot = static_cast<uint32_t>(kSlotsPerPage - 1);

}  // namespace

uint8_t* IndexPageRef::Slot(uint32_t slot) const {
  return page_ + kFirstSlotOffset + kIndexEntrySize * slot;
}

uint64_t IndexPageRef::SlotChunk(uint32_t slot) const { return LoadU64(Slot(slot)); }

IndexEntry IndexPageRef::GetEntry(uint32_t slot) const {
  const uint8_t* p = Slot(slot);
  return {LoadU64(p), LoadU64(p + 8), LoadU64(p + 16)};
}

void IndexPageRef::SetEntry(uint32_t slot, const IndexEntry& entry) {
  uint8_t* p = Slot(slot);
  StoreU64(p, entry.chunk);
  StoreU64(p + 8, entry.start);
  StoreU64(p + 16, entry.end);
}

void IndexPageRef::ZeroSlot(uint32_t slot) { std::memset(Slot(slot), 0, kIndexEntrySize); }

// Zeroing slot 0's chunk is enough for IsEmpty; the rest of the page keeps its old bytes.
IndexPageRef IndexPageRef::MakeFree(IndexChunk* chunk, uint8_t* page) {
  IndexPageRef ref;
  ref.chunk_ = chunk;
  ref.page_ = page;
  StoreU64(ref.Slot(0), 0);
  return ref;
}

int IndexPageRef::Parse(IndexChunk* chunk, uint8_t* page) {
  chunk_ = chunk;
  page_ = page;
  first_ = 0;
  last_ = 0;
  uint32_t first = 0;
  while (first < kSlotsPerPage && SlotChunk(first) == 0) ++first;
  if (first == kSlotsPerPage) return 0;
  first_ = first;
  last_ = first;
  // The first entry itself is not tested and prev starts at 0, so the order test bites from
  // the third entry of the run on.
  uint64_t prev = 0;
  // The run ends at the first empty slot, and entries behind a gap are ignored. If slots 3 to 5
  // pass and slot 6 fails, last_ stays 5.
  for (uint32_t e = first + 1; e < kSlotsPerPage && SlotChunk(e) != 0; ++e) {
    const IndexEntry entry = GetEntry(e);
    if (entry.start > entry.end) return kPageStartAfterEnd;
    if (entry.start < prev) return kPageOutOfOrder;
    last_ = e;
    prev = entry.end;
  }
  return 0;
}

uint32_t IndexPageRef::GetTrackId() const { return page_ == nullptr ? 0 : LoadU32(page_); }

void IndexPageRef::SetTrackId(uint32_t id) { StoreU32(page_, id); }

bool IndexPageRef::IsEmpty() const { return page_ == nullptr || SlotChunk(first_) == 0; }

void IndexPageRef::Clear() {
  first_ = 0;
  last_ = 0;
  std::memset(Slot(0), 0, kIndexEntrySize * kSlotsPerPage);
}

int IndexPageRef::Write() {
  if (chunk_ == nullptr) return kIndexPageWrite;
  return chunk_->WritePage(page_, page_);
}

// The comparison goes through the chunk's per-page hash; without a chunk, Write reports the error.
int IndexPageRef::WriteIfChanged() {
  if (chunk_ != nullptr && chunk_->IsPageOnDisk(page_)) return 0;
  return Write();
}

int IndexPageRef::WriteUnlocked() {
  if (chunk_ == nullptr) return kIndexPageWrite;
  return chunk_->WritePageUnlocked(page_, page_);
}

int IndexPageRef::WriteWithout(uint64_t chunk) {
  if (chunk_ == nullptr) return kIndexPageWrite;
  AlignedBuffer image;
  if (!image.Allocate(kPageSize)) return kIndexPageWrite;
  StoreU32(image.data(), GetTrackId());
  // Entries for the chunk inside the run stay, since a gap would end the run when parsed. With
  // chunks 7, 9, 7, 9 in slots 2 to 5 and 9 to leave out, keep_last is 4 and slots 2 to 4 land in
  // 0 to 2.
  if (!IsEmpty()) {
    // Keep the run up to its last entry that names another chunk.
    int64_t keep_last = -1;
    for (uint32_t s = first_; s <= last_; ++s) {
      if (SlotChunk(s) != chunk) keep_last = s;
    }
    for (int64_t s = first_; s <= keep_last; ++s) {
      std::memcpy(image.data() + kFirstSlotOffset + kIndexEntrySize * static_cast<uint64_t>(s - first_),
                  Slot(static_cast<uint32_t>(s)), kIndexEntrySize);
    }
  }
  return chunk_->WritePage(page_, image.data());
}

File* IndexPageRef::GetFile() const { return chunk_ == nullptr ? nullptr : chunk_->GetFile(); }

ChunkPosition IndexPageRef::GetFirst() const {
  if (page_ == nullptr) return {};
  for (uint32_t s = first_; s <= last_; ++s) {
    const IndexEntry e = GetEntry(s);
    if (e.chunk != 0) return {{GetFile(), e.chunk}, e.start};
  }
  return {};
}

ChunkPosition IndexPageRef::GetLast() const {
  if (page_ == nullptr) return {};
  // The counter is signed so that it can drop to -1 and end the loop when first_ is 0.
  for (int64_t s = last_; s >= first_; --s) {
    const IndexEntry e = GetEntry(static_cast<uint32_t>(s));
    if (e.chunk != 0) return {{GetFile(), e.chunk}, e.end};
  }
  return {};
}

// Takes the last entry starting at or before t, even if it ended earlier: with entries 100-200 and
// 900-950, t = 500 gives the first one's chunk and t = 50 gives 0.
uint64_t IndexPageRef::ChunkAt(uint64_t t) const {
  if (IsEmpty()) return 0;
  for (int64_t s = last_; s >= first_; --s) {
    const IndexEntry e = GetEntry(static_cast<uint32_t>(s));
    if (e.start <= t) return e.chunk;
  }
  return 0;
}

std::vector<TimeRange> IndexPageRef::GetTimeRanges(uint64_t from, uint64_t to) const {
  std::vector<TimeRange> ranges;
  if (IsEmpty()) return ranges;
  for (uint32_t s = first_; s <= last_; ++s) {
    const IndexEntry e = GetEntry(s);
    if (e.start > to) break;
    if (ranges.empty()) {
      // Only the first range is tested against `from`; ranges are returned whole, not clipped to
      // the bounds.
      if (e.end < from) continue;
      ranges.push_back({e.start, e.end});
    } else if (e.start - ranges.back().end < kTimeGap) {
      // Unsigned on purpose: an entry starting before the range's end starts a new range.
      ranges.back().end = e.end;
    } else {
      ranges.push_back({e.start, e.end});
    }
  }
  return ranges;
}

std::vector<uint64_t> IndexPageRef::GetChunks() const {
  std::vector<uint64_t> chunks;
  if (IsEmpty()) return chunks;
  for (uint32_t s = first_; s <= last_; ++s) {
    const uint64_t c = SlotChunk(s);
    // Only neighbours are merged: 7, 7, 9, 7 gives 7, 9, 7.
    if (chunks.empty() || chunks.back() != c) chunks.push_back(c);
  }
  return chunks;
}

bool IndexPageRef::CanAppend(uint64_t chunk, uint64_t t) const {
  if (IsEmpty()) return true;
  const IndexEntry last = GetEntry(last_);
  if (last.chunk == chunk && t >= last.end && t - last.end < kTimeGap) return true;
  // Room is judged by the last slot alone: a run in slots 160 to 169 is full although the slots
  // before it are free.
  return last_ != kLastSlot;
}

int IndexPageRef::Append(uint64_t chunk, uint64_t t) {
  // In an empty run last_ is already the free slot 0, so it is filled without advancing.
  if (SlotChunk(last_) != 0) {
    uint8_t* p = Slot(last_);
    const uint64_t end = LoadU64(p + 16);
    // Testing t >= end first keeps the unsigned difference from wrapping. With end 10000, t =
    // 14999 extends the entry and 15000 opens a new one.
    if (LoadU64(p) == chunk && t >= end && t - end < kTimeGap) {
      StoreU64(p + 16, t);
      return 0;
    }
    if (last_ == kLastSlot) return kPageFull;
    ++last_;
  }
  SetEntry(last_, {chunk, t, t});
  return 0;
}

// Chunks 7, 7, 9 with 7 asked for return {2, 9}; a returned chunk equal to the one asked for means
// that the run is now empty.
RemoveResult IndexPageRef::RemoveFront(uint64_t chunk) {
  RemoveResult result{0, chunk};
  while (!IsEmpty()) {
    const uint64_t c = SlotChunk(first_);
    if (c != chunk) {
      result.chunk = c;
      break;
    }
    ZeroSlot(first_);
    ++result.removed;
    if (first_ == last_) {
      // Going back to slot 0 gives later appends the whole page again.
      first_ = last_ = 0;
      ZeroSlot(0);
      break;
    }
    ++first_;
  }
  return result;
}

RemoveResult IndexPageRef::RemoveBack(uint64_t chunk) {
  RemoveResult result{0, chunk};
  while (!IsEmpty()) {
    const uint64_t c = SlotChunk(last_);
    if (c != chunk) {
      result.chunk = c;
      break;
    }
    ZeroSlot(last_);
    ++result.removed;
    if (first_ == last_) {
      first_ = last_ = 0;
      ZeroSlot(0);
      break;
    }
    --last_;
  }
  return result;
}

void IndexPageRef::EndRunBefore(uint32_t slot) {
  if (IsEmpty() || slot <= first_ || slot > kLastSlot) return;
  // Zeroing runs to the page's end, not to last_, because Parse leaves last_ before a bad entry:
  // with last_ 5 and slot 6, slots 6 to 169 are cleared.
  for (uint32_t s = slot; s <= kLastSlot; ++s) ZeroSlot(s);
  if (last_ >= slot) last_ = slot - 1;
}

void IndexPageRef::ReplaceEntry(uint32_t slot, const IndexEntry& entry) {
  if (page_ == nullptr || slot < first_ || slot > last_) return;
  SetEntry(slot, entry);
}

bool operator<(const IndexPageRef& a, const IndexPageRef& b) {
  const bool a_empty = a.IsEmpty();
  const bool b_empty = b.IsEmpty();
  // Two empty runs compare as equivalent, which keeps the ordering strict for sorting.
  if (a_empty || b_empty) return a_empty && !b_empty;
  return a.GetEntry(a.first_).start < b.GetEntry(b.first_).start;
}

}  // namespace librecorder
