// Cursors reading a track's frames in order across chunk borders, both ways, and a crash
// between chunks: what was indexed before it is read back after reopening.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "librecorder/file.h"
#include "librecorder/memory_store.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"
#include "support/temp_dir/temp_dir.h"
#include "support/store_builder/store_builder.h"

namespace librecorder {
namespace {

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x32;
constexpr uint32_t kTrack = 6;

std::vector<uint8_t> Payload(uint64_t t) { return std::vector<uint8_t>(100 + t % 7, static_cast<uint8_t>(t)); }

// Starts a chunk, writes frames with their index entries and finishes it.
int WriteChunk(Track& track, File& file, const std::vector<uint64_t>& times) {
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  if (const int code = track.StartChunk(&file, file.PopFreeChunk()); code != 0) return code;
  for (const uint64_t t : times) {
    const auto payload = Payload(t);
    if (!track.PrepareWrite(payload.size(), 0, 0, false)) return -1;
    if (const int code = track.WriteFrame(t % 3 == 0, {{{payload.data(), payload.size()}, {}, {}}}, t); code != 0) return code;
    if (const int code = track.AppendIndex(t); code != 0) return code;
  }
  return track.FinishChunk(true);
}

int InitTrack(Track& track, File& file) {
  return track.Init(kTrack, false, 0, 0, utility::PrivateKey(), false, AesKey{}, {&file}, nullptr, nullptr, nullptr);
}

class TrackCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_builder::StoreBuilder b(C, 16, kId);
    b.SetMapEntry(1, 0, store_builder::kIndex);
    data_ = librecorder_test::PutStore(fs_, "/s/store", b);
    file_ = std::make_unique<File>(0, fs_);
    ASSERT_EQ(file_->Init("/s/store", 0, C, kId).code, 0);
    ASSERT_EQ(InitTrack(track_, *file_), 0);
  }
  // Reads frame number n and gives its time, or the negative status.
  int64_t TimeAt(FrameCursor* cursor, uint64_t n) {
    const FrameResult r = track_.ReadFrame(cursor, n);
    EXPECT_EQ(r.code, 0);
    if (r.view.size < 0) return r.view.size;
    EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Payload(r.view.time));
    return static_cast<int64_t>(r.view.time);
  }

  platform::MemoryFileSystem fs_;
  std::shared_ptr<platform::MemoryFileData> data_;
  std::unique_ptr<File> file_;
  Track track_;
};

TEST_F(TrackCursorTest, ReadsAcrossChunksBothWays) {
  ASSERT_EQ(WriteChunk(track_, *file_, {100, 110, 120}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {10000}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {20000, 20010}), 0);
  const std::vector<int64_t> times = {100, 110, 120, 10000, 20000, 20010};
  const CursorResult opened = track_.OpenCursor(105);
  ASSERT_EQ(opened.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  FrameCursor* cursor = opened.cursor;
  EXPECT_EQ(TimeAt(cursor, 0), 100) << "the frame holding the time";
  for (uint64_t n = 1; n < times.size(); ++n) EXPECT_EQ(TimeAt(cursor, n), times[n]) << n;
  EXPECT_EQ(TimeAt(cursor, 5), 20010) << "the same number reads the frame again";
  EXPECT_EQ(TimeAt(cursor, 6), kViewNoFrames) << "one past the newest frame";
  EXPECT_EQ(TimeAt(cursor, 5), 20010);
  for (int64_t n = 4; n >= 0; --n) EXPECT_EQ(TimeAt(cursor, static_cast<uint64_t>(n)), times[n]) << n;
  EXPECT_EQ(TimeAt(cursor, ~uint64_t{0}), kViewNoFrames) << "one before the oldest frame";
  EXPECT_EQ(TimeAt(cursor, 4), 20000) << "a jump across two chunks";
  EXPECT_EQ(TimeAt(cursor, 1), 110);
  track_.CloseCursor(cursor);
  EXPECT_EQ(track_.GetChunkUseCounts(), (std::vector<uint32_t>{0, 0, 0}));
}

// Reopened, the track knows no chunk's frame count: a cursor learns each count from the
// records its reader loads, reading each chunk's record area once per visit, both ways.
TEST_F(TrackCursorTest, EachChunksRecordsAreReadOncePerVisit) {
  std::vector<uint64_t> times;
  for (uint64_t c = 0; c < 5; ++c) {
    std::vector<uint64_t> chunk;
    for (uint64_t f = 0; f < 30; ++f) chunk.push_back(c * 100000 + f * 40);
    ASSERT_EQ(WriteChunk(track_, *file_, chunk), 0);
    times.insert(times.end(), chunk.begin(), chunk.end());
  }
  track_.Close();
  file_ = std::make_unique<File>(0, fs_);
  ASSERT_EQ(file_->Init("/s/store", 0, C, kId).code, 0);
  ASSERT_EQ(InitTrack(track_, *file_), 0);
  std::vector<uint64_t> chunks;
  for (const DataChunk& c : track_.GetDataChunks()) chunks.push_back(c.GetWhere().chunk);
  ASSERT_EQ(chunks.size(), 5u);
  std::map<uint64_t, int> record_reads;  // by chunk: reads that include its first page
  data_->fault = [&](platform::MemoryFileData::Op op, uint64_t offset, uint64_t size) {
    for (const uint64_t k : chunks) {
      const uint64_t start = 4096 + k * C;
      if (op == platform::MemoryFileData::Op::kRead && offset <= start && start < offset + size) ++record_reads[k];
    }
    return false;
  };
  const auto walk = [&](uint64_t from, int64_t direction) {
    const CursorResult opened = track_.OpenCursor(times[from]);
    ASSERT_EQ(opened.code, 0);
    std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
    for (uint64_t i = 0; i < times.size(); ++i) {
      const uint64_t n = static_cast<uint64_t>(direction * static_cast<int64_t>(i));
      ASSERT_EQ(TimeAt(opened.cursor, n), static_cast<int64_t>(times[from + n]));
    }
    EXPECT_EQ(TimeAt(opened.cursor, static_cast<uint64_t>(direction * static_cast<int64_t>(times.size()))), kViewNoFrames);
    track_.CloseCursor(opened.cursor);
  };
  walk(0, 1);
  for (const uint64_t k : chunks) EXPECT_EQ(record_reads[k], 1) << "forward, chunk " << k;
  record_reads.clear();
  walk(times.size() - 1, -1);
  for (const uint64_t k : chunks) EXPECT_EQ(record_reads[k], 1) << "backward, chunk " << k;
  data_->fault = nullptr;
  EXPECT_EQ(track_.GetChunkUseCounts(), std::vector<uint32_t>(5, 0));
}

TEST_F(TrackCursorTest, EmptyChunkInTheMiddleEndsTheWalk) {
  ASSERT_EQ(WriteChunk(track_, *file_, {100, 110}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {}), kTrackNoFrameInChunk);
  ASSERT_EQ(WriteChunk(track_, *file_, {20000}), 0);
  const CursorResult opened = track_.OpenCursor(100);
  ASSERT_EQ(opened.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  EXPECT_EQ(TimeAt(opened.cursor, 1), 110);
  EXPECT_EQ(TimeAt(opened.cursor, 2), kViewNoFrames);
  track_.CloseCursor(opened.cursor);
}

// Reopened, a chunk between two others whose records cannot be read is stepped over both ways;
// the last one's failure is the answer.
TEST_F(TrackCursorTest, UnreadableChunksInTheMiddleAreSteppedOver) {
  ASSERT_EQ(WriteChunk(track_, *file_, {100, 110}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {10000, 10010}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {20000, 20010}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {30000, 30010}), 0);
  const std::vector<uint64_t> chunks = {track_.GetDataChunks()[1].GetWhere().chunk,
                                        track_.GetDataChunks()[2].GetWhere().chunk,
                                        track_.GetDataChunks()[3].GetWhere().chunk};
  track_.Close();
  file_ = std::make_unique<File>(0, fs_);
  ASSERT_EQ(file_->Init("/s/store", 0, C, kId).code, 0);
  ASSERT_EQ(InitTrack(track_, *file_), 0);
  std::set<uint64_t> unreadable = {chunks[0], chunks[1]};
  data_->fault = [&](platform::MemoryFileData::Op op, uint64_t offset, uint64_t) {
    return op == platform::MemoryFileData::Op::kRead && unreadable.count((offset - 4096) / C) != 0;
  };
  const CursorResult opened = track_.OpenCursor(100);
  ASSERT_EQ(opened.code, 0);
  {
    std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
    EXPECT_EQ(TimeAt(opened.cursor, 1), 110);
    EXPECT_EQ(TimeAt(opened.cursor, 2), 30000) << "two chunks stepped over";
    EXPECT_EQ(TimeAt(opened.cursor, 3), 30010);
    EXPECT_EQ(TimeAt(opened.cursor, 1), 110) << "and back";
  }
  track_.CloseCursor(opened.cursor);
  unreadable = {chunks[2]};
  const CursorResult again = track_.OpenCursor(20000);
  ASSERT_EQ(again.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  EXPECT_EQ(TimeAt(again.cursor, 1), 20010);
  EXPECT_EQ(track_.ReadFrame(again.cursor, 2).code, kLoadKnownRead) << "no chunk after the unreadable one";
  track_.CloseCursor(again.cursor);
}

TEST_F(TrackCursorTest, OpenCursorFailures) {
  EXPECT_EQ(track_.OpenCursor(100).code, kNoFrameAtTime) << "no pages";
  ASSERT_EQ(WriteChunk(track_, *file_, {100}), 0);
  EXPECT_EQ(track_.OpenCursor(50).code, kNoFrameAtTime) << "before the first entry";
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  EXPECT_EQ(track_.ReadFrame(nullptr, 0).view.size, kViewNoCursor);
}

TEST_F(TrackCursorTest, CursorsSurviveTheRemovalOfOtherChunks) {
  ASSERT_EQ(WriteChunk(track_, *file_, {100, 110}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {10000, 10010}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {20000}), 0);
  const CursorResult on_oldest = track_.OpenCursor(100);
  const CursorResult on_second = track_.OpenCursor(10010);
  ASSERT_EQ(on_oldest.code, 0);
  ASSERT_EQ(on_second.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  EXPECT_EQ(TimeAt(on_second.cursor, 0), 10010);
  ASSERT_EQ(track_.RemoveOldestChunk().code, 0);
  EXPECT_EQ(TimeAt(on_oldest.cursor, 0), kViewNoCursor) << "its chunk is gone";
  EXPECT_EQ(TimeAt(on_second.cursor, 0), 10010);
  EXPECT_EQ(TimeAt(on_second.cursor, 1), 20000);
  EXPECT_EQ(TimeAt(on_second.cursor, ~uint64_t{0}), 10000);
  EXPECT_EQ(TimeAt(on_second.cursor, ~uint64_t{0} - 1), kViewNoFrames);
  track_.CloseCursor(on_oldest.cursor);
  track_.CloseCursor(on_second.cursor);
  ASSERT_EQ(track_.RemoveNewestChunk(), 0);
}

// Adding a store rebuilds the index: open cursors become invalid and give back the chunks
// they were reading, so that those chunks can let their buffers go.
TEST_F(TrackCursorTest, AddingAStoreReleasesTheChunksOfOpenCursors) {
  ASSERT_EQ(WriteChunk(track_, *file_, {100, 110}), 0);
  ASSERT_EQ(WriteChunk(track_, *file_, {10000}), 0);
  const CursorResult cursor = track_.OpenCursor(100);
  ASSERT_EQ(cursor.code, 0);
  {
    std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
    EXPECT_EQ(TimeAt(cursor.cursor, 0), 100);
  }
  ASSERT_NE(track_.GetChunkUseCounts(), std::vector<uint32_t>(2, 0)) << "the cursor reads a chunk";

  store_builder::StoreBuilder b(C, 16, kId);
  b.SetMapEntry(1, 0, store_builder::kIndex);
  librecorder_test::PutStore(fs_, "/s/second", b);
  File second(1, fs_);
  ASSERT_EQ(second.Init("/s/second", 0, C, kId).code, 0);
  ASSERT_EQ(track_.AddFile(&second), 0);
  EXPECT_EQ(track_.GetChunkUseCounts(), std::vector<uint32_t>(2, 0));
  {
    std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
    EXPECT_EQ(track_.ReadFrame(cursor.cursor, 0).view.size, kViewNoCursor);
  }
  track_.CloseCursor(cursor.cursor);
  EXPECT_EQ(track_.RemoveFile(&second, false), 0);
}

// A writer process is killed while it fills a chunk; every frame indexed before is kept.
TEST(TrackCrashTest, FramesIndexedBeforeAKillAreReadBack) {
  test_support::TempDir dir;
  const auto path = dir / "store";
  {
    store_builder::StoreBuilder b(C, 16, kId);
    b.SetMapEntry(1, 0, store_builder::kIndex);
    b.WriteTo(path);
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    File file(0);
    Track track;
    if (file.Init(path, 0, C, kId).code != 0 || InitTrack(track, file) != 0) ::_exit(1);
    for (uint64_t c = 0; c < 3; ++c) {
      if (WriteChunk(track, file, {c * 10000, c * 10000 + 40, c * 10000 + 80}) != 0) ::_exit(2);
    }
    // A fourth chunk half written when the kill comes: nothing of it is indexed on disk.
    std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
    track.StartChunk(&file, file.PopFreeChunk());
    const auto payload = Payload(1);
    track.WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, 30000);
    track.AppendIndex(30000);
    const char done = 1;
    if (::write(ready[1], &done, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1) << "the writer failed";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  File file(0);
  ASSERT_EQ(file.Init(path, 0, C, kId).code, 0);
  Track track;
  ASSERT_EQ(InitTrack(track, file), 0);
  EXPECT_EQ(track.GetChunkCount(), 3u);
  EXPECT_EQ(track.GetEnd().time, 20080u);
  const CursorResult opened = track.OpenCursor(0);
  ASSERT_EQ(opened.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  std::vector<uint64_t> read;
  for (uint64_t n = 0;; ++n) {
    const FrameResult r = track.ReadFrame(opened.cursor, n);
    ASSERT_EQ(r.code, 0);
    if (r.view.size < 0) break;
    EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Payload(r.view.time));
    read.push_back(r.view.time);
  }
  EXPECT_EQ(read, (std::vector<uint64_t>{0, 40, 80, 10000, 10040, 10080, 20000, 20040, 20080}));
  track.CloseCursor(opened.cursor);
}

}  // namespace
}  // namespace librecorder
