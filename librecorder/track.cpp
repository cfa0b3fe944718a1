/*
 * Merges one track's index pages and data chunks from several stores into two time-ordered lists
 * and answers time queries over them. Init and AddFile collect through GatherStore and hand both
 * lists to BuildIndex; RemoveFile and Delete take entries out again. Counts and ranges come from
 * the pages, exact frame times from the chunks. While not_writable_ is 0 the last chunk is the one
 * being written, and MapNewestChunk runs before pages that may name it are written. Cursors
 * address chunks by position, so they are invalidated before the chunk list is replaced or
 * cleared.
 */
#include "librecorder/track.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/format.h"
#include "librecorder/result_codes.h"

namespace librecorder {

namespace {

using Lock = std::lock_guard<utility::RecursiveMutex>;

}  // namespace

// The newest chunk's store must still exist here, because Close locks it and may write to it.
Track::~Track() { Close(); }

int Track::Init(uint32_t track_id, bool crc, uint64_t count_limit, uint64_t age_limit,
                const utility::PrivateKey& key, bool encrypt, const AesKey& aes_key, std::vector<File*> stores,
                ChunkStartedCallback chunk_started, DataRemovedCallback data_removed, void* context) {
  Lock lock(mutex_);
  if (track_id > kMaxTrackId) return kTrackBadId;
  id_ = track_id;
  // An engaged value of 0 means checksums are on; an empty optional means they are off.
  crc_ = crc ? std::optional<uint16_t>(0) : std::nullopt;
  count_limit_ = count_limit;
  age_limit_ = age_limit;
  key_ = key;
  encrypt_ = encrypt;
  aes_key_ = aes_key;
  stores_ = std::move(stores);
  chunk_started_ = std::move(chunk_started);
  data_removed_ = std::move(data_removed);
  context_ = context;
  const auto written = [this] {
    uint64_t bytes = 0;
    for (const File* store : stores_) bytes += store->GetBytesWritten();
    return bytes;
  };
  // One repair can show the next (a page cut back lets a chunk find its place before it): the
  // index is built again while building it writes, so that the next opening finds the repairs
  // done. Three rounds settle what the store tests and fuzzing have met.
  for (int round = 0;; ++round) {
    const uint64_t before = written();
    std::vector<IndexPageRef> pages;
    std::vector<DataChunk> chunks;
    for (File* store : stores_) {
      if (const int code = GatherStore(store, pages, chunks); code != 0) return code;
    }
    if (const int code = BuildIndex(std::move(pages), std::move(chunks)); code != 0) return code;
    // Ends as soon as a round writes nothing, and after rounds 0, 1 and 2 in any case. If round 0
    // repairs a page and round 1 adds no bytes, the index of round 1 stands.
    if (round == 2 || written() == before) return 0;
  }
}

// Appends to the caller's lists, so several stores can be gathered in turn. The store's mutex is
// taken inside the track's, and chunks in dispute are left out.
int Track::GatherStore(File* store, std::vector<IndexPageRef>& pages, std::vector<DataChunk>& chunks) {
  Lock lock(store->GetMutex());
  IndexPagesResult found = store->GetIndexPages(id_);
  if (found.code != 0) return found.code;
  pages.insert(pages.end(), found.pages.begin(), found.pages.end());
  for (const uint64_t k : store->GetDataChunks(id_)) {
    if (!store->IsInDispute(k)) chunks.emplace_back(ChunkRef{store, k});
  }
  return 0;
}

void Track::InvalidateCursors() {
  for (auto& cursor : cursors_) {
    // An ordinal counts the chunks removed from the front too: ordinal 12 with removed_count_ 10
    // is chunks_[2]. An ordinal below removed_count_ wraps to a huge number and fails the bound,
    // so no reader is released for a chunk already gone.
    if (cursor->IsValid() && cursor->chunk_ordinal - removed_count_ < chunks_.size()) {
      chunks_[cursor->chunk_ordinal - removed_count_].ReleaseReader();
    }
    cursor->chunk_ordinal = FrameCursor::kInvalid;
  }
}

void Track::ResetLists() {
  pages_.clear();
  chunks_.clear();
  spare_buffer_.reset();
  read_spare_.reset();
  removed_count_ = 0;
  write_position_ = kNotWriting;
  newest_time_ = kUndetermined;
  oldest_chunk_end_ = {};
  not_writable_ = 1;
  page_closed_ = 1;
}

void Track::Close() {
  Lock lock(mutex_);
  InvalidateCursors();
  if (!chunks_.empty()) {
    DataChunk& newest = chunks_.back();
    File* store = newest.GetWhere().file;
    {
      Lock store_lock(store->GetMutex());
      store->RemoveTrack(this);
    }
    // Closing finishes the newest chunk; what fails here cannot be reported any more. Its
    // map entry and pages follow only frames that reached the disk. A track that is not
    // writing has nothing to finish and writes nothing: what opening it changed in memory
    // only stays off the disk.
    if (not_writable_ == 0 && newest.Flush() == 0) {
      // Pages that end before this chunk's first frame cannot name it, so the flush goes back only
      // as far as that time.
      const PositionResult first = newest.FirstFrameFrom(0);
      if (first.code == 0 && first.position.IsSet() && MapNewestChunk() == 0) (void)FlushIndexPages(first.position.time);
    }
    while (newest.GetWriterCount() > 0) newest.ReleaseWriter();
  }
  cursors_.clear();
  ResetLists();
  id_ = 0;
  crc_.reset();
  count_limit_ = 0;
  age_limit_ = 0;
  key_.Reset();
  encrypt_ = false;
  aes_key_.fill(0);
  write_scratch_.clear();
  stores_.clear();
  chunk_started_ = nullptr;
  data_removed_ = nullptr;
  context_ = nullptr;
}

int Track::Delete() {
  Lock lock(mutex_);
  InvalidateCursors();
  int code = 0;
  // A failing store does not stop the others. The codes are merged bit by bit, so 0 means that all
  // succeeded. The track's settings and its list of stores stay, unlike after Close.
  for (File* store : stores_) code |= store->DeleteTracks({id_});
  ResetLists();
  return code;
}

// Setting removed_count_ to 0 changes which chunk an ordinal means, so cursors must already be
// invalid, as AddFile and RemoveFile see to.
void Track::ResetCounters() {
  removed_count_ = 0;
  write_position_ = kNotWriting;
  newest_time_ = kUndetermined;
  oldest_chunk_end_ = {};
}

int Track::AddFile(File* store) {
  Lock lock(mutex_);
  // A store listed twice would bring its pages and chunks in twice.
  if (std::find(stores_.begin(), stores_.end(), store) != stores_.end()) return 0;
  std::vector<IndexPageRef> pages;
  std::vector<DataChunk> chunks;
  // Gathering comes before any change to the lists, so a store that cannot be read leaves them as
  // they were.
  if (const int code = GatherStore(store, pages, chunks); code != 0) return code;
  // Rebuilding may write pages that name the chunk being written.
  if (const int code = MapNewestChunk(); code != 0) return code;
  // Remembered now because the rebuild may put another chunk last; `written` identifies the chunk
  // by place, not by its position in the list.
  const bool writing = not_writable_ == 0 && !chunks_.empty();
  const uint64_t newest_before = newest_time_;
  const ChunkRef written = writing ? chunks_.back().GetWhere() : ChunkRef{};
  pages.insert(pages.end(), pages_.begin(), pages_.end());
  // While the chunks are still listed: the cursors give back the chunks they read.
  InvalidateCursors();
  for (DataChunk& chunk : chunks_) chunks.push_back(std::move(chunk));
  chunks_.clear();
  if (const int code = BuildIndex(std::move(pages), std::move(chunks)); code != 0) return code;
  stores_.push_back(store);
  // The write position is learnt again from the newest record when writing goes on. The
  // newest time is not forgotten: a frame before it would make the index go back in time.
  uint64_t newest = newest_time_;
  ResetCounters();
  if (!chunks_.empty()) {
    const PositionResult last = chunks_.back().LastFrameUpTo(kUndetermined);
    if (last.code == 0 && last.position.IsSet() && (newest == kUndetermined || last.position.time > newest)) {
      newest = last.position.time;
    }
    // The time known before is the floor while the same chunk stays last: with newest_before 500
    // and a last record at 480, newest ends at 500.
    if (writing && chunks_.back().GetWhere() == written && newest_before != kUndetermined &&
        (newest == kUndetermined || newest_before > newest)) {
      newest = newest_before;
    }
  }
  newest_time_ = newest;
  if (writing) {
    // A later chunk from the added store now ends the list, so writing cannot go on in the old
    // one. It is flushed if still listed, and its writer is released even when the flush fails.
    if (chunks_.empty() || !(chunks_.back().GetWhere() == written)) {
      not_writable_ = 1;
      page_closed_ = 1;
      const auto it = std::find_if(chunks_.begin(), chunks_.end(), [&](const DataChunk& c) { return c.GetWhere() == written; });
      if (it != chunks_.end()) {
        const int code = it->Flush();
        it->ReleaseWriter();
        if (code != 0) return code;
      }
    }
  }
  return 0;
}

int Track::RemoveFile(File* store, bool finish) {
  Lock lock(mutex_);
  int result = 0;
  if (finish && !chunks_.empty() && chunks_.back().GetWhere().file == store && not_writable_ == 0) {
    // A failure here is reported at the end but does not keep the store in the track.
    result = FinishChunk(true);
    not_writable_ = 1;
    page_closed_ = 1;
  }
  InvalidateCursors();
  (void)TakeChunksIn(store);
  (void)TakePagesIn(store);
  stores_.erase(std::remove(stores_.begin(), stores_.end(), store), stores_.end());
  // The newest time is forgotten as it may belong to the removed store; GetEnd learns it again
  // from the pages left.
  ResetCounters();
  return result;
}

int Track::FlushIndexPages(uint64_t t) {
  if (chunks_.empty()) return 0;
  if (const int code = MapNewestChunk(); code != 0) return code;
  // Entries for a chunk that holds no frame yet stay off the disk.
  const bool unmapped = IsNewestUnmapped();
  const ChunkRef newest = chunks_.back().GetWhere();
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    const ChunkPosition last = it->GetLast();
    // With pages ending at 100, 200 and 300 and t = 200, the last two are visited and the first
    // stops the walk. A page without entries has no end and does not stop it.
    if (last.IsSet() && last.time < t) break;
    // Chunk numbers repeat between stores, so only pages of the newest chunk's own store leave its
    // entry out.
    const int code = unmapped && it->GetFile() == newest.file ? it->WriteWithout(newest.chunk) : it->WriteIfChanged();
    if (code != 0) return kIndexPageWrite;
  }
  return 0;
}

ChunkRef Track::FindChunk(uint64_t t) const {
  // The pages are in time order: the last one with an entry starting at or before t.
  size_t lo = 0;
  // With pages starting at 100, 200 and 300 and t = 250, the search tries page 1 (found, lo = 2),
  // then page 2 (none, hi = 2) and settles on page 1. When t lies before the first entry, lo stays
  // 0 and the result is unset.
  size_t hi = pages_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (pages_[mid].ChunkAt(t) != 0) lo = mid + 1; else hi = mid;
  }
  if (lo == 0) return {};
  const IndexPageRef& page = pages_[lo - 1];
  return {page.GetFile(), page.ChunkAt(t)};
}

uint64_t Track::CountChunks(uint64_t from, uint64_t to) {
  Lock lock(mutex_);
  // With newest_time_ 1000 and a limit of 300, nothing that ended before 700 counts. The
  // comparison with the limit keeps the unsigned subtraction from wrapping.
  if (age_limit_ != 0 && newest_time_ != kUndetermined && newest_time_ > age_limit_) {
    from = std::max(from, newest_time_ - age_limit_);
  }
  uint64_t count = 0;
  ChunkRef last;
  for (const IndexPageRef& page : pages_) {
    if (page.IsEmpty()) continue;
    for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
      const IndexEntry e = page.GetEntry(s);
      if (e.end < from || e.start > to) continue;
      const ChunkRef ref{page.GetFile(), e.chunk};
      // A chunk can have several entries in a row, also across a page boundary; comparing with the
      // last one counted takes it once. The test of count keeps the first entry from being
      // compared with an unset reference.
      if (count != 0 && ref == last) continue;
      last = ref;
      ++count;
    }
  }
  return count;
}

TimeRangesResult Track::GetTimeRanges(uint64_t from, uint64_t to) {
  Lock lock(mutex_);
  if (age_limit_ != 0 && newest_time_ != kUndetermined && newest_time_ > age_limit_) {
    from = std::max(from, newest_time_ - age_limit_);
  }
  TimeRangesResult result;
  for (const IndexPageRef& page : pages_) {
    const std::vector<TimeRange> ranges = page.GetTimeRanges(from, to);
    for (size_t i = 0; i < ranges.size(); ++i) {
      // Only a page's first range can continue the one before it, as a page splits its own ranges.
      // Testing the order first keeps the subtraction from wrapping when ranges overlap.
      if (i == 0 && !result.ranges.empty() && ranges[0].start >= result.ranges.back().end &&
          ranges[0].start - result.ranges.back().end < kTimeGap) {
        result.ranges.back().end = ranges[0].end;
      } else {
        result.ranges.push_back(ranges[i]);
      }
    }
  }
  if (result.ranges.empty()) return result;
  // The age limit may have raised `from`, so this also runs for a caller who passed 0. The start
  // becomes the time of a real frame, where the index could give an earlier one.
  if (from != 0) {
    const PositionResult first = GetFirstFrame(from);
    if (first.code != 0) return {first.code, {}};
    if (!first.position.IsSet()) return {kTrackNoFirstFrame, {}};
    result.ranges.front().start = first.position.time;
  }
  if (to != kUndetermined) {
    const PositionResult last = GetLastFrame();
    if (last.code != 0) return {last.code, {}};
    if (!last.position.IsSet()) return {kTrackNoLastFrame, {}};
    result.ranges.back().end = last.position.time;
  }
  return result;
}

ChunkPosition Track::GetStart() {
  Lock lock(mutex_);
  for (const IndexPageRef& page : pages_) {
    if (const ChunkPosition p = page.GetFirst(); p.IsSet()) return p;
  }
  return {};
}

ChunkPosition Track::GetEnd() {
  Lock lock(mutex_);
  if (newest_time_ != kUndetermined) {
    if (chunks_.empty()) return {};
    return {chunks_.back().GetWhere(), newest_time_};
  }
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if (const ChunkPosition p = it->GetLast(); p.IsSet()) {
      // Kept for later calls; CountChunks and GetTimeRanges apply the age limit only once this
      // time is known.
      newest_time_ = p.time;
      return p;
    }
  }
  return {};
}

PositionResult Track::GetFirstFrame(uint64_t t) {
  Lock lock(mutex_);
  for (DataChunk& chunk : chunks_) {
    const PositionResult r = chunk.FirstFrameFrom(t);
    // An error ends the search, so a damaged chunk is not passed over in silence. Code 0 with an
    // unset position means that no chunk holds such a frame.
    if (r.code != 0 || r.position.IsSet()) return r;
  }
  return {};
}

PositionResult Track::GetLastFrame() {
  Lock lock(mutex_);
  for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
    const PositionResult r = it->LastFrameUpTo(kUndetermined);
    if (r.code != 0 || r.position.IsSet()) return r;
  }
  return {};
}

ChunkRef Track::GetCurrentChunk() const { return chunks_.empty() ? ChunkRef{} : chunks_.back().GetWhere(); }

File* Track::GetCurrentIndexFile() const { return pages_.empty() ? nullptr : pages_.back().GetFile(); }

std::vector<uint32_t> Track::GetChunkUseCounts() {
  Lock lock(mutex_);
  std::vector<uint32_t> counts;
  for (const DataChunk& chunk : chunks_) counts.push_back(chunk.GetUseCount());
  return counts;
}

// The chunks that stay keep their order, on which the time queries rely. They are moved, and those
// of `store` are destroyed when the list is replaced, so cursors must have given back their
// readers.
std::vector<uint64_t> Track::TakeChunksIn(const File* store) {
  std::vector<uint64_t> taken;
  std::vector<DataChunk> rest;
  for (DataChunk& chunk : chunks_) {
    if (chunk.GetWhere().file == store) {
      taken.push_back(chunk.GetWhere().chunk);
    } else {
      rest.push_back(std::move(chunk));
    }
  }
  chunks_ = std::move(rest);
  return taken;
}

std::vector<IndexPageRef> Track::TakePagesIn(const File* store) {
  std::vector<IndexPageRef> taken;
  std::vector<IndexPageRef> rest;
  // Splits the pages in one pass, keeping the time order in both lists; FindChunk's binary search
  // depends on it.
  for (const IndexPageRef& page : pages_) (page.GetFile() == store ? taken : rest).push_back(page);
  pages_ = std::move(rest);
  return taken;
}

}  // namespace librecorder
