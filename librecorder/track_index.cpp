// Building a track's index: its pages and chunks put in time order, and whatever does not
// agree between the index and the chunks' records repaired.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/format.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"

namespace librecorder {

namespace {

using Lock = std::lock_guard<utility::RecursiveMutex>;

struct RefLess {
  bool operator()(const ChunkRef& a, const ChunkRef& b) const { return ChunkRefLess(a, b); }
};

// Whether the listed chunk's records ended at one out of order. What the trims learn from such
// a chunk changes the track's pages in memory only: the disk keeps the entries that name its
// frames past the damage.
bool EndsAtBadRecord(const std::vector<DataChunk>& chunks, const ChunkRef& ref) {
  const auto it = std::find_if(chunks.begin(), chunks.end(), [&](const DataChunk& c) { return c.GetWhere() == ref; });
  return it != chunks.end() && it->EndsAtBadRecord();
}

// Whether cutting the page back to `last` (its chunk's last frame) leaves no entry.
bool CutEmpties(const IndexPageRef& page, const ChunkPosition& last) {
  for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
    const IndexEntry e = page.GetEntry(s);
    if (!(ChunkRef{page.GetFile(), e.chunk} == last.chunk) || e.start <= last.time) return false;
  }
  return true;
}

// Whether the chunk may be given back: only when its records load and end cleanly, so that a
// damaged chunk keeps its map entry and whatever its records hold past the damage.
bool RecordsEndCleanly(const ChunkRef& ref) {
  DataChunk probe(ref);
  return probe.GetFrameCount().code == 0 && !probe.EndsAtBadRecord();
}

// A repair reaches the disk only in a store whose chunk size its own bytes confirm; in another
// it stays in memory, so that an opening under a wrong chunk size writes nothing.
bool MayRepair(const File* store) { return store->ChunkSizeConfirmed(); }

int WriteRepair(IndexPageRef& page) { return MayRepair(page.GetFile()) ? page.Write() : 0; }

}  // namespace

int Track::DropPage(IndexPageRef& page, int failure) {
  page.SetTrackId(0);
  page.Clear();
  // Given out only once it is empty on disk.
  if (!MayRepair(page.GetFile())) return 0;
  const int code = page.Write();
  if (code != 0) return failure;
  page.GetFile()->PushFreeIndexPage(page);
  return 0;
}

int Track::BuildIndex(std::vector<IndexPageRef> pages, std::vector<DataChunk> chunks) {
  Lock lock(mutex_);
  InvalidateCursors();
  pages_.clear();
  chunks_.clear();
  std::stable_sort(pages.begin(), pages.end());
  std::sort(chunks.begin(), chunks.end(),
            [](const DataChunk& a, const DataChunk& b) { return ChunkRefLess(a.GetWhere(), b.GetWhere()); });
  std::vector<ChunkRef> given;
  given.reserve(chunks.size());
  for (const DataChunk& c : chunks) given.push_back(c.GetWhere());
  const auto find_given = [&](const ChunkRef& ref) -> int64_t {
    const auto it = std::lower_bound(given.begin(), given.end(), ref, RefLess());
    return it != given.end() && *it == ref ? it - given.begin() : -1;
  };

  // Step 2: the entries that name the track's chunks in time order are kept. A bad entry ends
  // its page's run; the entries before it stay, and the chunks named only after it are left
  // to be indexed again from their own records.
  uint64_t prev_end = 0;
  std::vector<int64_t> kept;  // indices into `chunks`, oldest first
  std::vector<bool> named(chunks.size(), false);
  for (IndexPageRef& page : pages) {
    if (page.IsEmpty()) {
      if (DropPage(page, kBuildEmptyPageWrite) != 0) return kBuildEmptyPageWrite;
      continue;
    }
    std::vector<int64_t> pending;
    uint64_t page_end = prev_end;
    constexpr uint32_t kNoCut = UINT32_MAX;
    uint32_t cut = kNoCut;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      const ChunkRef ref{page.GetFile(), e.chunk};
      if ((!pending.empty() && given[pending.back()] == ref) || (pending.empty() && !kept.empty() && given[kept.back()] == ref)) {
        continue;
      }
      const int64_t at = find_given(ref);
      // A chunk named again after another one is a bad entry like any other.
      if (at < 0 || named[at] || e.end < e.start || e.start < page_end) {
        cut = s;
        break;
      }
      named[at] = true;
      pending.push_back(at);
      page_end = e.end;
    }
    if (cut == page.GetFirstSlot()) {
      if (DropPage(page, kBuildBadPageWrite) != 0) return kBuildBadPageWrite;
      continue;
    }
    if (cut != kNoCut) {
      page.EndRunBefore(cut);
      if (WriteRepair(page) != 0) return kBuildBadPageWrite;
    }
    prev_end = page_end;
    pages_.push_back(page);
    kept.insert(kept.end(), pending.begin(), pending.end());
  }

  // Step 3: cannot happen after step 2, kept as the guard it always was.
  {
    std::vector<int64_t> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      pages_.clear();
      return kBuildDuplicateChunk;
    }
  }

  // The first entry starts where its chunk's records start (as the head trim below would have
  // it) before the chunks that no entry names are placed by it: else a chunk that belongs before
  // it would find its place only at the next opening.
  if (!pages_.empty()) {
    IndexPageRef& page = pages_.front();
    IndexEntry e = page.GetEntry(page.GetFirstSlot());
    if (const int64_t at = find_given({page.GetFile(), e.chunk}); at >= 0) {
      const PositionResult first = chunks[at].FirstFrameFrom(0);
      if (first.code == 0 && first.position.IsSet() && first.position.time != e.start) {
        e.start = first.position.time;
        if (e.end < e.start) e.end = e.start;
        page.ReplaceEntry(page.GetFirstSlot(), e);
        if (!chunks[at].EndsAtBadRecord() && WriteRepair(page) != 0) return kIndexPageWrite;
      }
    }
  }

  // The track's chunks that no kept entry names: what their records prove is indexed again.
  std::vector<bool> leave(chunks.size(), false);  // kept in the map, not listed
  if (const int code = IndexOrphans(chunks, named, leave); code != 0) return code;
  {
    // The chunk list follows the pages' entries.
    std::vector<DataChunk> ordered;
    for (const IndexPageRef& page : pages_) {
      if (page.IsEmpty()) continue;
      for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
        const int64_t at = find_given({page.GetFile(), page.GetEntry(s).chunk});
        if (at < 0) continue;
        if (!ordered.empty() && ordered.back().GetWhere() == given[at]) continue;
        ordered.push_back(std::move(chunks[at]));
        chunks[at] = DataChunk(ChunkRef{});
      }
    }
    chunks_ = std::move(ordered);
  }

  if (const int code = TrimHead(); code != 0) return code;
  if (const int code = TrimTail(); code != 0) return code;

  // Step 6: chunks that neither the index nor their own records keep are given back; those
  // whose records could not be read or placed stay the track's in the map.
  if (chunks_.size() > given.size()) return kBuildTooManyChunks;
  std::vector<ChunkRef> final_refs;
  for (const DataChunk& c : chunks_) final_refs.push_back(c.GetWhere());
  std::sort(final_refs.begin(), final_refs.end(), RefLess());
  for (size_t k = 0; k < given.size(); ++k) {
    const ChunkRef& ref = given[k];
    if (leave[k] || std::binary_search(final_refs.begin(), final_refs.end(), ref, RefLess())) continue;
    if (!MayRepair(ref.file) || !RecordsEndCleanly(ref)) continue;
    Lock store_lock(ref.file->GetMutex());
    if (const int code = ref.file->SetChunkEntry(ref.chunk, MapEntry{}); code != 0) return code;
    ref.file->PushFreeChunk(ref.chunk);
  }

  // Step 7.
  newest_time_ = kUndetermined;
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    const ChunkPosition last = it->GetLast();
    if (last.IsSet()) {
      newest_time_ = last.time;
      break;
    }
  }
  return 0;
}

int Track::AppendTimes(size_t at, const ChunkRef& chunk, const std::vector<uint64_t>& times) {
  // Into pages_[at] while it takes entries, then into fresh pages of the chunk's store placed
  // right after it; each page is written once, when it is done.
  size_t page = at;
  for (const uint64_t t : times) {
    if (pages_[page].Append(chunk.chunk, t) == 0) continue;
    if (WriteRepair(pages_[page]) != 0) return kIndexPageWrite;
    const FreeIndexPage free = chunk.file->PopFreeIndexPage();
    if (!free.found) return kAppendNoPage;
    IndexPageRef fresh = free.page;
    fresh.Clear();
    fresh.SetTrackId(id_);
    pages_.insert(pages_.begin() + static_cast<int64_t>(page) + 1, fresh);
    ++page;
    (void)pages_[page].Append(chunk.chunk, t);
  }
  return WriteRepair(pages_[page]) == 0 ? 0 : kIndexPageWrite;
}

int Track::IndexOrphans(std::vector<DataChunk>& chunks, const std::vector<bool>& named, std::vector<bool>& leave) {
  struct Orphan {
    size_t k;
    uint64_t first;
    uint64_t last;
  };
  std::vector<Orphan> orphans;
  for (size_t k = 0; k < chunks.size(); ++k) {
    if (named[k]) continue;
    const PositionResult first = chunks[k].FirstFrameFrom(0);
    const PositionResult last = chunks[k].LastFrameUpTo(kUndetermined);
    if (first.code != 0 || last.code != 0) {
      // Records that do not load prove nothing either way: the chunk stays as it is.
      leave[k] = true;
      continue;
    }
    if (!first.position.IsSet()) continue;  // no frames: nothing to keep
    orphans.push_back({k, first.position.time, last.position.time});
  }
  std::sort(orphans.begin(), orphans.end(), [](const Orphan& a, const Orphan& b) { return a.first < b.first; });
  const auto chunk_of = [&](const ChunkRef& ref) -> DataChunk* {
    const auto it = std::lower_bound(chunks.begin(), chunks.end(), ref,
                                     [](const DataChunk& c, const ChunkRef& r) { return ChunkRefLess(c.GetWhere(), r); });
    return it != chunks.end() && it->GetWhere() == ref ? &*it : nullptr;
  };
  // An edge entry of a page whose time runs past what its chunk's records hold is brought back
  // to them (a damaged end or start must not shut out a chunk that comes after or before).
  const auto trust_records = [&](IndexPageRef& page, bool back, uint64_t limit) -> int {
    const uint32_t slot = back ? page.GetLastSlot() : page.GetFirstSlot();
    IndexEntry e = page.GetEntry(slot);
    DataChunk* chunk = chunk_of({page.GetFile(), e.chunk});
    if (chunk == nullptr) return 0;
    const PositionResult r = back ? chunk->LastFrameUpTo(kUndetermined) : chunk->FirstFrameFrom(0);
    if (r.code != 0 || !r.position.IsSet()) return 0;
    if (back ? r.position.time > limit || r.position.time < e.start : r.position.time < limit || r.position.time > e.end) {
      return 0;
    }
    (back ? e.end : e.start) = r.position.time;
    page.ReplaceEntry(slot, e);
    return WriteRepair(page) == 0 ? 0 : kIndexPageWrite;
  };
  for (const Orphan& o : orphans) {
    const ChunkRef ref = chunks[o.k].GetWhere();
    // The place in time: after every page that ends by the chunk's first frame, before every
    // page that starts at or after its last one. A chunk overlapping an indexed span has no
    // place; it stays the track's in the map without being listed.
    size_t at = 0;
    while (at < pages_.size() && pages_[at].GetFirst().time <= o.first) ++at;
    if (at > 0 && pages_[at - 1].GetLast().time > o.first) {
      if (const int code = trust_records(pages_[at - 1], true, o.first); code != 0) return code;
    }
    if (at < pages_.size() && pages_[at].GetFirst().time < o.last) {
      if (const int code = trust_records(pages_[at], false, o.last); code != 0) return code;
    }
    const bool after_ok = at == 0 || pages_[at - 1].GetLast().time <= o.first;
    const bool before_ok = at == pages_.size() || pages_[at].GetFirst().time >= o.last;
    if (!after_ok || !before_ok) {
      leave[o.k] = true;
      continue;
    }
    const TimesResult times = chunks[o.k].GetFrameTimes();
    if (times.code != 0 || times.times.empty()) {
      leave[o.k] = true;
      continue;
    }
    size_t into = at;
    // A page spans its track's time alone: it is not joined across a chunk in dispute that may
    // be this track's, which the next opening would then rule out.
    if (at == 0 || pages_[at - 1].GetFile() != ref.file ||
        ref.file->DisputedBetween(id_, pages_[at - 1].GetLast().time, o.first)) {
      const FreeIndexPage free = ref.file->PopFreeIndexPage();
      if (!free.found) {
        leave[o.k] = true;
        continue;
      }
      IndexPageRef fresh = free.page;
      fresh.Clear();
      fresh.SetTrackId(id_);
      pages_.insert(pages_.begin() + static_cast<int64_t>(at), fresh);
    } else {
      into = at - 1;
    }
    const int code = AppendTimes(into, ref, times.times);
    if (code == kAppendNoPage) {
      leave[o.k] = true;  // what was appended stays indexed; the rest is reached by reading on
      continue;
    }
    if (code != 0) return code;
  }
  return 0;
}

int Track::DropFramelessEnd(bool front) {
  // A chunk at either end that holds no frame: its entries go, and the chunk with them.
  while (!chunks_.empty()) {
    DataChunk& chunk = front ? chunks_.front() : chunks_.back();
    const PositionResult r = chunk.FirstFrameFrom(0);
    if (r.code != 0 || r.position.IsSet()) return 0;
    const ChunkRef ref = chunk.GetWhere();
    const bool damaged = chunk.EndsAtBadRecord();
    while (!pages_.empty()) {
      IndexPageRef& page = front ? pages_.front() : pages_.back();
      const ChunkPosition edge = front ? page.GetFirst() : page.GetLast();
      if (!(edge.chunk == ref)) break;
      if (damaged && page.GetChunks() == std::vector<uint64_t>{ref.chunk}) {
        // A page of the damaged chunk alone leaves the track as it is, bytes and all.
        if (front) pages_.erase(pages_.begin()); else pages_.pop_back();
        continue;
      }
      if (front) page.RemoveFront(ref.chunk); else page.RemoveBack(ref.chunk);
      if (page.IsEmpty()) {
        if (!damaged) {
          if (const int code = DropPage(page, front ? kIndexPageWrite : kBuildTailPageWrite); code != 0) return code;
        }
        if (front) pages_.erase(pages_.begin()); else pages_.pop_back();
      } else {
        if (!damaged && WriteRepair(page) != 0) return front ? kIndexPageWrite : kBuildTailPageWrite;
        break;
      }
    }
    if (front) chunks_.erase(chunks_.begin()); else chunks_.pop_back();
  }
  return 0;
}

int Track::TrimHead() {
  if (const int code = DropFramelessEnd(true); code != 0) return code;
  ChunkPosition first_index;
  for (const IndexPageRef& page : pages_) {
    if ((first_index = page.GetFirst()).IsSet()) break;
  }
  ChunkPosition first_frame;
  for (DataChunk& chunk : chunks_) {
    const PositionResult r = chunk.FirstFrameFrom(0);
    if (r.code != 0) return r.code;
    if ((first_frame = r.position).IsSet()) break;
  }
  if (first_index.IsSet() == first_frame.IsSet() && (!first_index.IsSet() || first_index == first_frame)) return 0;
  if (first_index.IsSet() && first_frame.IsSet() && first_index.chunk == first_frame.chunk) {
    // The first entry names the first chunk with a start its records do not have: the
    // records say where the track starts.
    IndexPageRef& page = pages_.front();
    IndexEntry e = page.GetEntry(page.GetFirstSlot());
    e.start = first_frame.time;
    if (e.end < e.start) e.end = e.start;
    page.ReplaceEntry(page.GetFirstSlot(), e);
    if (EndsAtBadRecord(chunks_, first_frame.chunk)) return 0;
    return WriteRepair(page) == 0 ? 0 : kIndexPageWrite;
  }

  std::map<ChunkRef, uint64_t, RefLess> starts;
  for (const IndexPageRef& page : pages_) {
    if (page.IsEmpty()) continue;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      auto [it, added] = starts.emplace(ChunkRef{page.GetFile(), e.chunk}, e.start);
      if (!added) it->second = std::min(it->second, e.start);
    }
  }
  std::vector<ChunkPosition> candidates;
  for (const auto& [ref, start] : starts) candidates.push_back({ref, start});
  const ChunkPosition target = FindFirstFrameIn(candidates);
  if (!target.IsSet()) return kBuildNoHeadFrame;
  while (!pages_.empty() && !(pages_.front().GetFirst() == target)) {
    IndexPageRef& page = pages_.front();
    const RemoveResult r = page.RemoveFront(page.GetFirst().chunk.chunk);
    if (r.removed == 0) return kBuildHeadNothingRemoved;
    if (page.IsEmpty()) {
      if (const int code = DropPage(page, kIndexPageWrite); code != 0) return code;
      pages_.erase(pages_.begin());
    } else if (r.chunk == 0) {
      return kBuildHeadZeroChunk;
    }
  }
  while (!chunks_.empty() && !(chunks_.front().GetWhere() == target.chunk)) chunks_.erase(chunks_.begin());
  return 0;
}

int Track::TrimTail() {
  if (const int code = DropFramelessEnd(false); code != 0) return code;
  ChunkPosition last_index;
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if ((last_index = it->GetLast()).IsSet()) break;
  }
  ChunkPosition last_frame;
  for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
    const PositionResult r = it->LastFrameUpTo(kUndetermined);
    if (r.code != 0) return r.code;
    if ((last_frame = r.position).IsSet()) break;
  }
  if (last_index == last_frame) return 0;
  if (last_index.IsSet() && last_frame.IsSet() && last_index.chunk == last_frame.chunk &&
      pages_.back().GetLast().chunk == last_index.chunk) {
    IndexPageRef& page = pages_.back();
    const bool damaged = EndsAtBadRecord(chunks_, last_frame.chunk);
    if (last_frame.time > last_index.time) {
      // The time of a record before the damage proves too little to index it.
      if (damaged) return 0;
      // The index ends inside the newest chunk: extended to its last frame from the records.
      const TimesResult times = chunks_.back().GetFrameTimes();
      if (times.code != 0) return times.code;
      std::vector<uint64_t> later;
      for (const uint64_t t : times.times) {
        if (t > last_index.time) later.push_back(t);
      }
      const int code = AppendTimes(pages_.size() - 1, last_index.chunk, later);
      return code == kAppendNoPage ? 0 : code;
    }
    // The index reaches past the last frame: cut back to what the records hold. A page that the
    // cut would empty for a damaged chunk leaves the track as it is, bytes and all.
    if (damaged && CutEmpties(page, last_frame)) {
      pages_.pop_back();
      return TrimTail();
    }
    while (!page.IsEmpty()) {
      IndexEntry e = page.GetEntry(page.GetLastSlot());
      if (!(ChunkRef{page.GetFile(), e.chunk} == last_frame.chunk)) break;
      if (e.start <= last_frame.time) {
        e.end = last_frame.time;
        page.ReplaceEntry(page.GetLastSlot(), e);
        break;
      }
      if (page.GetLastSlot() == page.GetFirstSlot()) {
        page.RemoveBack(e.chunk);
        break;
      }
      page.EndRunBefore(page.GetLastSlot());
    }
    if (!page.IsEmpty()) return damaged || WriteRepair(page) == 0 ? 0 : kBuildTailPageWrite;
    if (!damaged && DropPage(page, kBuildTailPageWrite) != 0) return kBuildTailPageWrite;
    pages_.pop_back();
    return TrimTail();
  }

  std::map<ChunkRef, uint64_t, RefLess> ends;
  for (const IndexPageRef& page : pages_) {
    if (page.IsEmpty()) continue;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      auto [it, added] = ends.emplace(ChunkRef{page.GetFile(), e.chunk}, e.end);
      if (!added) it->second = std::max(it->second, e.end);
    }
  }
  std::vector<ChunkPosition> candidates;
  for (const auto& [ref, end] : ends) candidates.push_back({ref, end});
  const ChunkPosition target = FindLastFrameIn(candidates);
  if (!target.IsSet()) return kBuildNoTailFrame;
  while (!pages_.empty() && !(pages_.back().GetLast() == target)) {
    IndexPageRef& page = pages_.back();
    const RemoveResult r = page.RemoveBack(page.GetLast().chunk.chunk);
    if (r.removed == 0) return kBuildTailNothingRemoved;
    if (page.IsEmpty()) {
      if (DropPage(page, kBuildTailPageWrite) != 0) return kBuildTailPageWrite;
      pages_.pop_back();
    } else if (r.chunk == 0) {
      return kBuildTailZeroChunk;
    }
  }
  while (!chunks_.empty() && !(chunks_.back().GetWhere() == target.chunk)) chunks_.pop_back();
  return 0;
}

ChunkPosition Track::FindFirstFrameIn(const std::vector<ChunkPosition>& positions) {
  for (DataChunk& chunk : chunks_) {
    const PositionResult r = chunk.FirstFrameFrom(0);
    if (r.code != 0 || !r.position.IsSet()) continue;
    if (std::find(positions.begin(), positions.end(), r.position) != positions.end()) return r.position;
  }
  return {};
}

ChunkPosition Track::FindLastFrameIn(const std::vector<ChunkPosition>& positions) {
  for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
    const PositionResult r = it->LastFrameUpTo(kUndetermined);
    if (r.code != 0 || !r.position.IsSet()) continue;
    if (std::find(positions.begin(), positions.end(), r.position) != positions.end()) return r.position;
  }
  return {};
}

}  // namespace librecorder
