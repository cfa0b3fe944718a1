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
  if (it->OpenReader() != 0) return {kCursorReader, nullptr};
  const IndexResult found = it->FindFrame(t);
  if (found.code != 0 || found.index == kUndetermined) {
    it->ReleaseReader();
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
  if (cursor->IsValid() && cursor->chunk_ordinal - removed_count_ < chunks_.size()) {
    chunks_[cursor->chunk_ordinal - removed_count_].ReleaseReader();
  }
  cursors_.erase(it);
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

uint64_t Track::StepOverDamage(uint64_t index, bool forward) {
  // A chunk between two others whose records do not load, or that holds no frame though the
  // index names frames in it (damage), is stepped over, as a player would. A chunk being filled
  // that has no frame yet still ends the walk, and so does the last chunk, whose failure is
  // the answer.
  const auto indexed = [this](const ChunkRef& ref) {
    return std::any_of(pages_.begin(), pages_.end(), [&](const IndexPageRef& page) {
      if (page.GetFile() != ref.file || page.IsEmpty()) return false;
      for (uint32_t s = page.GetFirstSlot(); s <= page.GetLastSlot(); ++s) {
        if (page.GetEntry(s).chunk == ref.chunk) return true;
      }
      return false;
    });
  };
  uint64_t k = forward ? index + 1 : index - 1;
  while (forward ? k + 1 < chunks_.size() : k > 0) {
    const CountResult count = chunks_[k].GetFrameCount();
    if (count.code == 0 && count.count != 0) break;
    if (count.code == 0 && !chunks_[k].EndsAtBadRecord() && !indexed(chunks_[k].GetWhere())) break;
    k = forward ? k + 1 : k - 1;
  }
  return k;
}

FrameResult Track::StepBack(FrameCursor& cursor, uint64_t index, int64_t step) {
  for (;;) {
    FrameResult result;
    if (index == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    if (index - 1 >= chunks_.size()) return {kCursorPrevBeyond, {}};
    const uint64_t previous = StepOverDamage(index, false);
    const CountResult count = chunks_[previous].GetFrameCount();
    if (count.code != 0) return {kCursorPrevCount, {}};
    if (count.count == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    chunks_[index].ReleaseReader();
    cursor.chunk_ordinal -= index - previous;
    index = previous;
    if (chunks_[index].OpenReader() != 0) {
      cursor.chunk_ordinal = FrameCursor::kInvalid;
      return {kCursorPrevReader, {}};
    }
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
    const uint64_t next = StepOverDamage(index, true);
    const CountResult count = chunks_[next].GetFrameCount();
    if (count.code != 0) return {count.code, {}};
    if (count.count == 0) {
      result.view.size = kViewNoFrames;
      return result;
    }
    chunks_[index].ReleaseReader();
    cursor.chunk_ordinal += next - index;
    index = next;
    if (const int code = chunks_[index].OpenReader(); code != 0) {
      cursor.chunk_ordinal = FrameCursor::kInvalid;
      return {code, {}};
    }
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
