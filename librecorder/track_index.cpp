// Building a track's index: its pages and chunks put in time order, and whatever does not
// agree between the index and the chunks' records repaired.
#include <algorithm>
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

}  // namespace

int Track::DropPage(IndexPageRef& page, int failure) {
  page.SetTrackId(0);
  page.Clear();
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

  // Step 2: keep the pages whose entries all name the track's chunks in time order.
  uint64_t prev_end = 0;
  std::vector<int64_t> kept;  // indices into `chunks`, oldest first
  for (IndexPageRef& page : pages) {
    if (page.IsEmpty()) {
      if (DropPage(page, kBuildEmptyPageWrite) != 0) return kBuildEmptyPageWrite;
      continue;
    }
    std::vector<int64_t> pending;
    uint64_t page_end = prev_end;
    bool passed = true;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      const ChunkRef ref{page.GetFile(), e.chunk};
      if ((!pending.empty() && given[pending.back()] == ref) || (!kept.empty() && given[kept.back()] == ref)) {
        continue;
      }
      const int64_t at = find_given(ref);
      if (at < 0 || e.end < e.start || e.start < page_end) {
        passed = false;
        break;
      }
      pending.push_back(at);
      page_end = e.end;
    }
    if (!passed) {
      if (DropPage(page, kBuildBadPageWrite) != 0) return kBuildBadPageWrite;
      continue;
    }
    prev_end = page_end;
    pages_.push_back(page);
    kept.insert(kept.end(), pending.begin(), pending.end());
  }

  // Step 3: a chunk named again after another one.
  {
    std::vector<int64_t> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      pages_.clear();
      return kBuildDuplicateChunk;
    }
  }
  std::vector<bool> is_kept(chunks.size(), false);
  for (const int64_t k : kept) {
    is_kept[k] = true;
    chunks_.push_back(std::move(chunks[k]));
  }

  if (const int code = TrimHead(); code != 0) return code;
  if (const int code = TrimTail(); code != 0) return code;

  // Step 6: the track's chunks that no kept entry names are given back to their stores.
  if (chunks_.size() > given.size()) return kBuildTooManyChunks;
  std::vector<ChunkRef> final_refs;
  for (const DataChunk& c : chunks_) final_refs.push_back(c.GetWhere());
  std::sort(final_refs.begin(), final_refs.end(), RefLess());
  for (const ChunkRef& ref : given) {
    if (std::binary_search(final_refs.begin(), final_refs.end(), ref, RefLess())) continue;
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

int Track::TrimHead() {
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
