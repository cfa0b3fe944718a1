#pragma once
// A light handle on one index page inside an IndexChunk, with the bounds of the page's run of
// occupied slots. It owns nothing; copies point at the same bytes. The run is the slots from
// first to last, both included; an empty run has first = last = slot 0 with slot 0 empty.

#include <cstdint>
#include <vector>

#include "librecorder/chunk_ref.h"

namespace librecorder {

class File;
class IndexChunk;

struct IndexEntry {
  uint64_t chunk = 0;  // 0: empty slot
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

struct RemoveResult {
  uint64_t removed = 0;
  uint64_t chunk = 0;  // the entry that stopped the removal, or the one asked for
};

class IndexPageRef {
 public:
  IndexPageRef() = default;

  // A reference with an empty run; slot 0's chunk index is cleared in memory.
  static IndexPageRef MakeFree(IndexChunk* chunk, uint8_t* page);
  // Fills the reference from the page bytes; 0, 2001000 or 2001001. On a failure the
  // bounds reached so far are kept.
  int Parse(IndexChunk* chunk, uint8_t* page);

  uint32_t GetTrackId() const;
  void SetTrackId(uint32_t id);
  bool IsEmpty() const;
  // Empties the run and zeroes all 170 slots, in memory.
  void Clear();

  // Writes the page back (1001300): under the store's mutex, or with it already held.
  int Write();
  int WriteUnlocked();
  // Writes the page back only when its bytes differ from those at its place in the file.
  int WriteIfChanged();
  // Writes an image of the page without the trailing entries for `chunk`, the run moved to
  // slot 0; the page in memory is unchanged.
  int WriteWithout(uint64_t chunk);

  File* GetFile() const;
  IndexChunk* GetIndexChunk() const { return chunk_; }
  uint8_t* GetPage() const { return page_; }
  uint32_t GetFirstSlot() const { return first_; }
  uint32_t GetLastSlot() const { return last_; }
  IndexEntry GetEntry(uint32_t slot) const;
  bool SamePage(const IndexPageRef& other) const { return page_ == other.page_; }

  ChunkPosition GetFirst() const;
  ChunkPosition GetLast() const;
  uint64_t ChunkAt(uint64_t t) const;
  std::vector<TimeRange> GetTimeRanges(uint64_t from, uint64_t to) const;
  std::vector<uint64_t> GetChunks() const;
  bool CanAppend(uint64_t chunk, uint64_t t) const;
  int Append(uint64_t chunk, uint64_t t);
  RemoveResult RemoveFront(uint64_t chunk);
  RemoveResult RemoveBack(uint64_t chunk);
  // Ends the run just before `slot` (first < slot <= last + 1), zeroing the slots after it in
  // memory: what follows a bad entry is no longer the page's.
  void EndRunBefore(uint32_t slot);
  // Overwrites an entry of the run in memory.
  void ReplaceEntry(uint32_t slot, const IndexEntry& entry);

  // Empty runs first, then by the start time of the first entry.
  friend bool operator<(const IndexPageRef& a, const IndexPageRef& b);

 private:
  uint8_t* Slot(uint32_t slot) const;
  uint64_t SlotChunk(uint32_t slot) const;
  void SetEntry(uint32_t slot, const IndexEntry& entry);
  void ZeroSlot(uint32_t slot);

  IndexChunk* chunk_ = nullptr;
  uint8_t* page_ = nullptr;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
};

}  // namespace librecorder
