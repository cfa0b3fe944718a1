// Track cursors: read positions that move frame by frame across chunk borders.
#include <algorithm>
#include <mutex>
#include <vector>

#include "librecorder/result_codes.h"
#include "librecorder/track.h"

namespace librecorder {

CursorResult Track::OpenCursor(uint64_t t) {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  if (pages_.empty()) return {kNoFrameAtTime, nullptr};
  const ChunkRef ref = FindChunk(t);
  if (ref.file == nullptr && ref.chunk == 0) return {kNoFrameAtTime, nullptr};
  const auto it = std::find_if(chunks_.begin(), chunks_.end(), [&](const DataChunk& c) { return c.GetWhere() == ref; });
  if (it == chunks_.end()) return {kCursorChunkNotListed, nullptr};
  if (it->OpenReader(&read_spare_) != 0) {
    if (cursors_.empty()) read_spare_.reset();
    return {kCursorReader, nullptr};
  }
  const IndexResult found = it->FindFrame(t);
  if (found.code != 0 || found.index == kUndetermined) {
    ReleaseReaderToSpare(*it);
    return {found.code != 0 ? found.code : kCursorNoFrame, nullptr};
  }
  auto cursor = std::make_unique<FrameCursor>();
  cursor->chunk_ordinal = static_cast<uint64_t>(it - chunks_.begin()) + removed_count_;
  cursor->frame_index = found.index;
  cursor->frame_number = 0;
  cursors_.push_back(std::move(cursor));
  return {0, cursors_.back().get()};
}

void Track::CloseCursor(FrameCursor* cursor) {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  const auto it = std::find_if(cursors_.begin(), cursors_.end(), [&](const auto& c) { return c.get() == cursor; });
  if (it == cursors_.end()) return;
  const uint64_t index = cursor->IsValid() ? cursor->chunk_ordinal - removed_count_ : FrameCursor::kInvalid;
  cursors_.erase(it);
  if (index < chunks_.size()) ReleaseReaderToSpare(chunks_[index]);
  if (cursors_.empty()) read_spare_.reset();
}

CountResult Track::OpenCountedReader(DataChunk& chunk) {
  if (chunk.GetKnownCount() == 0) return {0, 0};
  if (const int code = chunk.OpenReader(&read_spare_); code != 0) return {code, 0};
  const uint64_t count = chunk.GetKnownCount();
  if (count == 0) ReleaseReaderToSpare(chunk);
  return {0, count};
}

void Track::ReleaseReaderToSpare(DataChunk& chunk) {
  // Without cursors nothing will take it: the memory goes.
  if (auto buffer = chunk.ReleaseReader(); buffer && !cursors_.empty()) read_spare_ = std::move(buffer);
}

FrameResult Track::ReadFrame(FrameCursor* cursor, uint64_t target) {
  FrameResult result;
  if (cursor == nullptr || !cursor->IsValid() || cursor->chunk_ordinal - removed_count_ >= chunks_.size()) {
    result.view.size = kViewNoCursor;
    return result;
  }
  if (chunks_.empty()) {
    result.view.size = kViewNoFrames;
    return result;
  }
  const uint64_t index = cursor->chunk_ordinal - removed_count_;
  int64_t step = static_cast<int64_t>(target - cursor->frame_number);
  result = chunks_[index].Step(aes_key_.data(), *cursor, step);
  if (result.code != 0) return result;
  if (result.view.size == kViewBeforeFirst) return StepBack(*cursor, index, step);
  if (result.view.size == kViewAfterLast) return StepForward(*cursor, index, step);
  return result;
}

Track::Neighbour Track::OpenNeighbourReader(uint64_t index, bool forward) {
  // A chunk between two others whose records do not load, or that holds no frame though the
  // index names frames in it (damage), is stepped over, as a player would. A chunk being filled
  // that has no frame yet still ends the walk, and so does the last chunk, whose failure is
  // the answer.
  const auto indexed = [this](const ChunkRef& ref) {
    return std::any_of(pages_.begin(), pages_.end(), [&](const IndexPageRef& page) {
      if (page.GetFile() != ref.file) return false;
      const std::vector<uint64_t> chunks = page.GetChunks();
      return std::find(chunks.begin(), chunks.end(), ref.chunk) != chunks.end();
    });
  };
  for (uint64_t k = forward ? index + 1 : index - 1;; k = forward ? k + 1 : k - 1) {
    const bool counted = chunks_[k].GetKnownCount() != kUndetermined;
    // A reader is opened in the buffer the cursor gave back last, and the count comes from the
    // records it loads (read once); a chunk stepped over has given its buffer back.
    const CountResult count = OpenCountedReader(chunks_[k]);
    const bool end = forward ? k + 1 >= chunks_.size() : k == 0;
    if (end || (count.code == 0 && count.count != 0) ||
        (count.code == 0 && !chunks_[k].EndsAtBadRecord() && !indexed(chunks_[k].GetWhere()))) {
      return {k, count, counted};
    }
  }
}

FrameResult Track::StepBack(FrameCursor& cursor, uint64_t index, int64_t step) {
  for (;;) {
    FrameResult result;
    if (index == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    if (index - 1 >= chunks_.size()) return {kCursorPrevBeyond, {}};
    // The previous chunk's reader is opened before this one is given back.
    const Neighbour previous = OpenNeighbourReader(index, false);
    if (previous.count.code != 0) return {previous.counted ? kCursorPrevReader : kCursorPrevCount, {}};
    if (previous.count.count == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    ReleaseReaderToSpare(chunks_[index]);
    cursor.chunk_ordinal -= index - previous.chunk;
    index = previous.chunk;
    --cursor.frame_number;
    cursor.frame_index = previous.count.count - 1;
    ++step;
    const int64_t passed = step;
    result = chunks_[index].Step(aes_key_.data(), cursor, step);
    if (result.code != 0) return result;
    if (result.view.size < 0 && step < passed) return {kCursorBackSteps, {}};
    if (result.view.size == kViewAfterLast) return {kCursorBackPastEnd, {}};
    if (result.view.size != kViewBeforeFirst) return result;
  }
}

FrameResult Track::StepForward(FrameCursor& cursor, uint64_t index, int64_t step) {
  for (;;) {
    FrameResult result;
    if (index + 1 >= chunks_.size()) {
      result.view.size = kViewNoFrames;
      return result;
    }
    const Neighbour next = OpenNeighbourReader(index, true);
    if (next.count.code != 0) return {next.count.code, {}};
    if (next.count.count == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    ReleaseReaderToSpare(chunks_[index]);
    cursor.chunk_ordinal += next.chunk - index;
    index = next.chunk;
    ++cursor.frame_number;
    cursor.frame_index = 0;
    --step;
    const int64_t passed = step;
    result = chunks_[index].Step(aes_key_.data(), cursor, step);
    if (result.code != 0) return result;
    if (result.view.size < 0 && step > passed) return {kCursorForwardSteps, {}};
    if (result.view.size == kViewBeforeFirst) return {kCursorForwardBeforeStart, {}};
    if (result.view.size != kViewAfterLast) return result;
  }
}

}  // namespace librecorder
