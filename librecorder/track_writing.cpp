// Track writing and retention: starting and finishing data chunks, writing frames and index
// entries into the newest chunk, and giving chunks back from either end.
#include <algorithm>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/format.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"

namespace librecorder {

namespace {
using Lock = std::lock_guard<utility::RecursiveMutex>;
}  // namespace

// A track is registered with the file that holds its newest chunk. On a change of file the old
// file's lock is released before the new one's is taken. The chunk joins chunks_ before its writer
// opens, so it stays in the list when kStartChunkWriter is returned.
int Track::StartChunk(File* store, uint64_t chunk) {
  File* previous = chunks_.empty() ? nullptr : chunks_.back().GetWhere().file;
  if (previous != store) {
    if (previous != nullptr) {
      Lock lock(previous->GetMutex());
      previous->RemoveTrack(this);
    }
    Lock lock(store->GetMutex());
    store->RemoveTrack(this);
    store->AddTrack(this);
  }
  chunks_.emplace_back(ChunkRef{store, chunk}, 0);
  write_position_ = store->GetChunkSize();
  not_writable_ = 0;
  if (chunk_started_) chunk_started_(context_, store->GetUserValue());
  return chunks_.back().OpenWriter(std::move(spare_buffer_)) == 0 ? 0 : kStartChunkWriter;
}

int Track::MapNewestChunk() {
  // Data, map, index: a page may name the chunk being written only once the chunk's frames
  // and then its map entry are on disk. A chunk without frames is not mapped: its bytes on
  // disk are still those of whoever had it before.
  if (not_writable_ != 0 || chunks_.empty()) return 0;
  DataChunk& newest = chunks_.back();
  if (newest.GetWriterCount() == 0) return 0;
  if (const int code = newest.Flush(); code != 0) return code;
  const uint64_t count = newest.GetKnownCount();
  if (count == 0 || count == kUndetermined) return 0;
  return newest.GetWhere().file->SetChunkEntry(newest.GetWhere().chunk, MapEntry::Make(id_, kKindData));
}

// A count of kUndetermined gives false: the answer is true only when the chunk is known to hold no
// frame.
bool Track::IsNewestUnmapped() const {
  if (not_writable_ != 0 || chunks_.empty()) return false;
  const DataChunk& newest = chunks_.back();
  return newest.GetWriterCount() > 0 && newest.GetKnownCount() == 0;
}

// A failed flush or map write returns early and leaves the chunk writable, but a failed search for
// the first frame still closes it and is reported afterwards. An empty chunk is closed too, with
// kTrackNoFrameInChunk and no index page flushed.
int Track::FinishChunk(bool release_writer) {
  if (chunks_.empty() || not_writable_ != 0) return 0;
  DataChunk& newest = chunks_.back();
  if (const int code = newest.Flush(); code != 0) return code;
  const PositionResult first = newest.FirstFrameFrom(0);
  if (first.code == 0 && first.position.IsSet()) {
    if (const int code = MapNewestChunk(); code != 0) return code;
  }
  if (release_writer) {
    // Kept for the next StartChunk, which hands it to OpenWriter.
    if (auto buffer = newest.ReleaseWriter()) spare_buffer_ = std::move(buffer);
  }
  // Must follow MapNewestChunk, which does nothing once this is set.
  not_writable_ = 1;
  write_position_ = kNotWriting;
  if (first.code != 0) return first.code;
  if (!first.position.IsSet()) return kTrackNoFrameInChunk;
  return FlushIndexPages(first.position.time);
}

bool Track::CanWriteFrame(uint64_t a, uint64_t b, uint64_t c, bool /*flag*/) {
  if (not_writable_ != 0 || chunks_.empty() || chunks_.back().GetWriterCount() == 0) return false;
  return chunks_.back().CanFit(crc_.has_value(), key_.Size() > 0, encrypt_, a, b, c, write_position_);
}

// Index entries hold a chunk number without its file; readers take the file from the page. A page
// can therefore serve only chunks of its own file, and a change of file needs a new page even when
// the last one has room.
bool Track::EnsureIndexPage(File* store, uint64_t chunk, bool flag) {
  if (page_closed_ == 0 && !pages_.empty() && pages_.back().GetFile() == store &&
      pages_.back().CanAppend(chunk, flag ? 1 : 0)) {
    return true;
  }
  if (store == nullptr) return false;
  const FreeIndexPage free = store->PopFreeIndexPage();
  if (!free.found) return false;
  AddIndexPage(free.page);
  return true;
}

// The room check comes first so that no free index page is taken for a frame that does not fit.
// False means either no room in the chunk or no index page to be had.
bool Track::PrepareWrite(uint64_t a, uint64_t b, uint64_t c, bool flag) {
  if (!CanWriteFrame(a, b, c, flag)) return false;
  const ChunkRef newest = chunks_.back().GetWhere();
  return EnsureIndexPage(newest.file, newest.chunk, flag);
}

void Track::AddIndexPage(const IndexPageRef& page) {
  pages_.push_back(page);
  pages_.back().Clear();
  pages_.back().SetTrackId(id_);
  page_closed_ = 0;
}

// Times may repeat but not go back: after a frame at 100, another at 100 is accepted and 99 gives
// kFrameTimeBefore. newest_time_ moves only when the write succeeds.
int Track::WriteFrame(bool marker, const FrameParts& parts, uint64_t time) {
  if (not_writable_ != 0 || chunks_.empty()) return kFrameNoRoom;
  DataChunk& newest = chunks_.back();
  if (newest.GetWriterCount() == 0 || newest.GetWhere().file == nullptr) return kFrameNoRoom;
  if (newest_time_ != kUndetermined && time < newest_time_) return kFrameTimeBefore;
  const int code = newest.WriteFrame(marker, crc_, key_.Size() > 0 ? &key_ : nullptr, encrypt_, aes_key_.data(), time,
                                     parts, write_scratch_, write_position_);
  if (code == 0) newest_time_ = time;
  return code;
}

int Track::AppendIndex(uint64_t t) {
  if (pages_.empty()) return kAppendNoPage;
  // An entry starting before the previous end would make the page invalid at the next
  // opening.
  if (const ChunkPosition last = pages_.back().GetLast(); last.IsSet() && t < last.time) return kFrameTimeBefore;
  const uint64_t chunk = chunks_.empty() ? 0 : chunks_.back().GetWhere().chunk;
  return pages_.back().Append(chunk, t);
}

void Track::SetCrc(bool on) {
  Lock lock(mutex_);
  // Whether the optional holds a value is the switch, so 0 still means on.
  crc_ = on ? std::optional<uint16_t>(0) : std::nullopt;
}

void Track::SetAgeLimit(uint64_t limit) {
  Lock lock(mutex_);
  age_limit_ = limit;
}

// The map entry is cleared before the chunk is offered for reuse; if clearing fails, the chunk
// stays off the free list.
int Track::FreeRemovedChunk(const ChunkRef& ref) {
  Lock lock(ref.file->GetMutex());
  if (const int code = ref.file->SetChunkEntry(ref.chunk, MapEntry{}); code != 0) return code;
  ref.file->PushFreeChunk(ref.chunk);
  return 0;
}

int Track::ApplyRetention(uint64_t now) {
  // Stops one below the limit: with a limit of 5 and 7 chunks, three go and four stay.
  while (count_limit_ != 0 && chunks_.size() >= count_limit_) {
    const ChunkRemoval removed = RemoveOldestChunk();
    if (removed.code != 0) return removed.code;
    if (!removed.chunk) return kRetentionNoChunk;
    if (const int code = FreeRemovedChunk(*removed.chunk); code != 0) return code;
  }
  if (chunks_.empty()) return 0;
  for (;;) {
    const ChunkPosition end = GetOldestChunkEnd();
    if (!end.IsSet()) break;
    if (!(end.chunk == chunks_.front().GetWhere())) return kRetentionOldestEnd;
    // With a limit of 60 and now at 200, a chunk ending at 130 goes (70 > 60) and one ending at
    // 140 stays. Testing end.time >= now first keeps the unsigned subtraction from wrapping, and
    // the size test leaves at least two chunks.
    if (age_limit_ == 0 || chunks_.size() < 3 || end.time >= now || now - end.time <= age_limit_) break;
    const ChunkRemoval removed = RemoveOldestChunk();
    if (removed.code != 0) return removed.code;
    if (!removed.chunk) return kRetentionNoChunkByAge;
    if (const int code = FreeRemovedChunk(*removed.chunk); code != 0) return code;
  }
  return 0;
}

// Takes the front chunk out of the index and chunks_ but does not free it: the caller gets its
// reference and decides about FreeRemovedChunk. The last remaining chunk is refused.
ChunkRemoval Track::RemoveOldestChunk() {
  if (chunks_.size() < 2) return {kOldestTooFew, std::nullopt};
  oldest_chunk_end_ = {};
  const ChunkRef oldest = chunks_.front().GetWhere();
  // Ordinals also count the chunks already removed, so removed_count_ is the ordinal of the front
  // chunk: after three removals it is 3. Cursors on later chunks keep their ordinals; those on
  // this one give up their reader and become invalid.
  for (auto& cursor : cursors_) {
    if (cursor->IsValid() && cursor->chunk_ordinal == removed_count_) {
      chunks_.front().ReleaseReader();
      cursor->chunk_ordinal = FrameCursor::kInvalid;
    }
  }
  // The pages written below may name the chunk being written.
  if (const int code = MapNewestChunk(); code != 0) return {code, std::nullopt};
  // Read now, while the chunk's entries are still in the pages.
  const std::optional<NeighbourTimes> neighbours = GetNeighbourTimes(oldest.file, oldest.chunk);
  bool removed_any = false;
  // The chunk's entries can run over several pages. A page that becomes empty is written out
  // before it goes to the free list, so that the file no longer shows it as this track's; the
  // first page with entries left ends the loop.
  while (!pages_.empty() && pages_.front().GetFile() == oldest.file) {
    IndexPageRef& page = pages_.front();
    if (!removed_any && !(page.GetFirst().chunk == oldest)) return {kOldestNotAtFront, std::nullopt};
    if (page.RemoveFront(oldest.chunk).removed != 0) removed_any = true;
    if (page.IsEmpty()) {
      page.SetTrackId(0);
      page.Clear();
      if (page.Write() != 0) return {kOldestPageWrite, std::nullopt};
      oldest.file->PushFreeIndexPage(page);
      pages_.erase(pages_.begin());
      continue;
    }
    const int code = pages_.size() == 1 ? page.WriteWithout(oldest.chunk) : page.Write();
    if (code != 0) return {code, std::nullopt};
    break;
  }
  ++removed_count_;
  while (chunks_.front().GetUseCount() > 0) {
    chunks_.front().ReleaseReader();
    chunks_.front().ReleaseWriter();
  }
  chunks_.erase(chunks_.begin());
  oldest_chunk_end_ = GetOldestChunkEnd();
  if (neighbours && data_removed_) {
    data_removed_(context_, oldest.file->GetUserValue(), neighbours->previous_end, neighbours->next_start);
  }
  return {0, oldest};
}

// Unlike RemoveOldestChunk, this frees the chunk itself. Afterwards nothing can be written until
// StartChunk, and page_closed_ makes EnsureIndexPage take a new page. A failed write of the page
// that keeps entries is only remembered, so the removal still completes.
int Track::RemoveNewestChunk() {
  if (chunks_.empty()) return 0;
  if (pages_.empty()) return kNewestNoPages;
  const ChunkRef newest = chunks_.back().GetWhere();
  if (pages_.back().GetFile() != newest.file) return kNewestOtherStore;
  InvalidateCursors();
  int page_error = 0;
  size_t emptied = 0;
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    it->RemoveBack(newest.chunk);
    if (it->IsEmpty()) {
      it->SetTrackId(0);
      it->Clear();
      if (it->Write() != 0) return kNewestPageWrite;
      newest.file->PushFreeIndexPage(*it);
      ++emptied;
      continue;
    }
    if (const int code = it->Write(); code != 0) page_error = code;
    break;
  }
  pages_.resize(pages_.size() - emptied);
  while (chunks_.back().GetUseCount() > 0) {
    chunks_.back().ReleaseReader();
    chunks_.back().ReleaseWriter();
  }
  chunks_.pop_back();
  not_writable_ = 1;
  page_closed_ = 1;
  write_position_ = kNotWriting;
  const int map_error = FreeRemovedChunk(newest);
  newest_time_ = kUndetermined;
  const ChunkPosition end = GetEnd();
  std::optional<uint64_t> new_end;
  if (end.IsSet() && end.time != 0) new_end = end.time;
  if (!new_end) newest_time_ = kUndetermined;
  if (data_removed_) data_removed_(context_, newest.file->GetUserValue(), new_end, std::nullopt);
  return map_error != 0 ? map_error : page_error;
}

// Works in whole chunks: with t at 100 and chunks ending at 90 and 150, the second goes entirely,
// even its frames before 100, and 90 is returned. Chunks without a frame go too; when no chunk is
// left, the time is 0.
TruncateResult Track::TruncateAfter(uint64_t t) {
  Lock lock(mutex_);
  for (;;) {
    if (chunks_.empty()) return {0, 0};
    const PositionResult last = chunks_.back().LastFrameUpTo(kUndetermined);
    if (last.code != 0) return {last.code, 0};
    if (last.position.IsSet() && last.position.time <= t) return {0, last.position.time};
    if (const int code = RemoveNewestChunk(); code != 0) return {code, 0};
  }
}

// Chunks before the given one are freed here, but the given one is returned unfreed. One chunk is
// left in any case, so a target that is last or absent ends in kUpToTooFew.
ChunkRemoval Track::RemoveChunksUpTo(File* store, uint64_t chunk) {
  while (chunks_.size() >= 2) {
    const ChunkRemoval removed = RemoveOldestChunk();
    if (removed.code != 0 || (removed.chunk && *removed.chunk == ChunkRef{store, chunk})) return removed;
    if (removed.chunk) {
      if (const int code = FreeRemovedChunk(*removed.chunk); code != 0) return {code, std::nullopt};
    }
  }
  return {kUpToTooFew, std::nullopt};
}

ChunkPosition Track::GetOldestChunkEnd() { return OldestChunkEnd(nullptr); }

ChunkPosition Track::GetOldestChunkEndIn(const std::vector<File*>& stores) { return OldestChunkEnd(&stores); }

// A chunk may have several entries; its end is that of the last one, known only once another chunk
// follows. Entries for chunk 7 ending at 100 and 200, then one for chunk 8, give chunk 7 and 200.
// A single chunk in the index gives an unset position.
ChunkPosition Track::OldestChunkEnd(const std::vector<File*>* stores) const {
  if (chunks_.size() < 2) return {};
  ChunkPosition end;
  for (const IndexPageRef& page : pages_) {
    if (page.IsEmpty()) continue;
    if (stores != nullptr && std::find(stores->begin(), stores->end(), page.GetFile()) == stores->end()) continue;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      const ChunkRef ref{page.GetFile(), e.chunk};
      if (!end.IsSet() || end.chunk == ref) {
        end = {ref, e.end};
      } else {
        return end;
      }
    }
  }
  return {};
}

std::map<uint64_t, uint64_t> Track::CountChunksByStore() const {
  std::map<uint64_t, uint64_t> counts;
  for (const DataChunk& chunk : chunks_) ++counts[chunk.GetWhere().file->GetUserValue()];
  return counts;
}

// previous_end is overwritten until the target turns up, and next_start is set once after it: if
// chunk 6 ends at 90 and chunk 8 starts at 210, the result for chunk 7 is 90 and 210. Either stays
// empty at the edge of the index.
std::optional<NeighbourTimes> Track::GetNeighbourTimes(File* store, uint64_t chunk) const {
  const ChunkRef target{store, chunk};
  NeighbourTimes times;
  bool seen = false;
  for (const IndexPageRef& page : pages_) {
    if (page.IsEmpty()) continue;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      if (ChunkRef{page.GetFile(), e.chunk} == target) {
        seen = true;
      } else if (!seen) {
        times.previous_end = e.end;
      } else if (!times.next_start) {
        times.next_start = e.start;
      }
    }
  }
  if (!seen) return std::nullopt;
  return times;
}

}  // namespace librecorder
