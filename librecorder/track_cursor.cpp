// Track cursors: read positions that move frame by frame across chunk borders.
#include <algorithm>
#include <mutex>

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

FrameResult Track::StepBack(FrameCursor& cursor, uint64_t index, int64_t step) {
  for (;;) {
    FrameResult result;
    if (index == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    if (index - 1 >= chunks_.size()) return {kCursorPrevBeyond, {}};
    // The previous chunk's reader is opened before this one is given back, in the buffer the
    // cursor gave back last; its count comes from the records it loads (read once).
    const bool counted = chunks_[index - 1].GetKnownCount() != kUndetermined;
    const CountResult count = OpenCountedReader(chunks_[index - 1]);
    if (count.code != 0) return {counted ? kCursorPrevReader : kCursorPrevCount, {}};
    if (count.count == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    ReleaseReaderToSpare(chunks_[index]);
    --cursor.chunk_ordinal;
    --index;
    --cursor.frame_number;
    cursor.frame_index = count.count - 1;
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
    const CountResult count = OpenCountedReader(chunks_[index + 1]);
    if (count.code != 0) return {count.code, {}};
    if (count.count == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    ReleaseReaderToSpare(chunks_[index]);
    ++cursor.chunk_ordinal;
    ++index;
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
