// Tracks writing frames and index entries, finishing chunks, and giving chunks back under the
// retention rules; checked through the in-memory file and by reopening.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/index_chunk.h"
#include "librecorder/memory_store.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"

namespace librecorder {
namespace {

// Chunk size in bytes, 64 pages of 4096. The tests compute file offsets by hand: chunk k begins at
// 4096 + k * C, so the index chunk, number 1, covers offsets 266240 up to but not including
// 528384. Changing C moves these ranges with it.
constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x31;
constexpr uint32_t kTrack = 5;
constexpr uint64_t kIndexChunk = 1;

// Size and fill byte both follow from the time, so a reader that knows only a frame's time can
// rebuild the expected bytes. Time 300 gives 200 bytes of 44 (300 mod 256); time 10040 gives 240
// bytes of 56.
std::vector<uint8_t> Payload(uint64_t t) { return std::vector<uint8_t>(200 + t % 50, static_cast<uint8_t>(t)); }

// Fixture with one in-memory store and one track on it. Tests write through track_, then check
// either the raw bytes held by data_ or what a new track finds after Reopen. The bytes live in
// fs_, so they outlast the File and Track objects, which Reopen replaces.
class TrackWritingTest : public ::testing::Test {
 protected:
  // Marks chunk 1 as the index chunk in the map before the store is opened; the first free chunk
  // handed out is then 2, which the tests rely on when they name chunks 2, 3, 4 and so on.
  // Table-driven tests call this again to start each case with a new store; removed_ and the two
  // limits keep their values across such a call.
  void SetUp() override {
    store_builder::StoreBuilder b(C, 16, kId);
    b.SetMapEntry(kIndexChunk, 0, store_builder::kIndex);
    data_ = librecorder_test::PutStore(fs_, "/s/store", b);
    Reopen();
  }
  // The track goes first because it holds a plain pointer to the File that is replaced next. Both
  // limits are read here, so a test that changes count_limit_ or age_limit_ has to call this for
  // the change to reach the track. A failed ASSERT leaves only this function, not the test that
  // called it.
  void Reopen() {
    track_.reset();
    file_ = std::make_unique<File>(3, fs_);
    ASSERT_EQ(file_->Init("/s/store", 0, C, kId).code, 0);
    track_ = std::make_unique<Track>();
    ASSERT_EQ(track_->Init(kTrack, true, count_limit_, age_limit_, utility::PrivateKey(), true, AesKey{1, 2, 3}, {file_.get()},
                           nullptr, recorder_, this),
              0);
  }
  // Starts a chunk, writes frames at the given times with their index entries, finishes it.
  int WriteChunk(const std::vector<uint64_t>& times, bool finish = true) {
    // Held for the whole chunk and released on return. The mutex is recursive, so a caller that
    // already holds it on the same thread can call this too.
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    const uint64_t k = file_->PopFreeChunk();
    if (const int code = track_->StartChunk(file_.get(), k); code != 0) return code;
    for (const uint64_t t : times) {
      const auto payload = Payload(t);
      // The order for each frame is PrepareWrite, WriteFrame, AppendIndex. PrepareWrite returning
      // false means the frame does not fit, reported here as -1 so that it differs from the 0 of
      // success.
      if (!track_->PrepareWrite(payload.size(), 0, 0, false)) return -1;
      if (const int code = track_->WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, t); code != 0) return code;
      if (const int code = track_->AppendIndex(t); code != 0) return code;
    }
    // With finish false the chunk stays open as the track's current chunk, which lets a test
    // flush, finish or close it by itself.
    return finish ? track_->FinishChunk(true) : 0;
  }
  // Looks through the writes logged since the test last cleared data_->writes, so clear the log
  // just before the step under test. A write counts when its first byte lies in the index chunk.
  bool IndexWritten() const {
    for (const auto& w : data_->writes) {
      if (w.offset >= 4096 + kIndexChunk * C && w.offset < 4096 + (kIndexChunk + 1) * C) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, so track_ goes before the File it points to, and file_
  // before the file system it was opened on. Keep this order when adding members.
  platform::MemoryFileSystem fs_;
  std::shared_ptr<platform::MemoryFileData> data_;
  std::unique_ptr<File> file_;
  std::unique_ptr<Track> track_;
  // Passed to the track by Reopen. A count limit of 0 sets no limit: AgeLimitKeepsTwoChunks runs
  // with it and still keeps its chunks.
  uint64_t count_limit_ = 0;
  uint64_t age_limit_ = 0;
  std::vector<std::pair<std::optional<uint64_t>, std::optional<uint64_t>>> removed_;
  // Captures nothing and reaches the fixture through the context pointer, which is the `this`
  // given to Init. Each pair in removed_ holds the time after which data is gone and the time
  // before which it is gone; an empty optional leaves that side open.
  DataRemovedCallback recorder_ = [](void* context, uint64_t, std::optional<uint64_t> after, std::optional<uint64_t> before) {
    static_cast<TrackWritingTest*>(context)->removed_.push_back({after, before});
  };
};

TEST_F(TrackWritingTest, TimeRules) {
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  const uint8_t byte = 1;
  const FrameParts one{{{&byte, 1}, {}, {}}};
  EXPECT_EQ(track_->WriteFrame(false, one, 100), kFrameNoRoom) << "not writable before a chunk is started";
  ASSERT_EQ(track_->StartChunk(file_.get(), file_->PopFreeChunk()), 0);
  EXPECT_EQ(track_->WriteFrame(false, one, 100), 0);
  EXPECT_EQ(track_->WriteFrame(false, one, 100), 0) << "the same time is accepted";
  EXPECT_EQ(track_->WriteFrame(false, one, 99), kFrameTimeBefore);
  EXPECT_EQ(track_->GetLastFrameTime(), 100u);
  // PrepareWrite was not called in this test, so the track has no index page to take the entry,
  // although the frames themselves were accepted.
  EXPECT_EQ(track_->AppendIndex(100), kAppendNoPage);
}

TEST_F(TrackWritingTest, PagesReachTheDiskOnlyWhenFinishedFlushedOrClosed) {
  data_->writes.clear();
  ASSERT_EQ(WriteChunk({100, 200, 300}, false), 0);
  EXPECT_TRUE(data_->writes.empty()) << "frames and entries stay in memory";
  {
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    ASSERT_EQ(track_->FinishChunk(true), 0);
  }
  EXPECT_TRUE(IndexWritten());
  const auto disk = librecorder_test::ReadStore(*data_);
  EXPECT_EQ(disk.MapEntry(2), (store_builder::MapValue{kTrack, 2}));
  const IndexPageRef& page = track_->GetIndexPages().back();
  // The page's number inside the index chunk, from its distance in memory to page 0: a page 8192
  // bytes further on is page 2. The same number then finds the page on disk.
  const uint64_t p = static_cast<uint64_t>(page.GetPage() - page.GetIndexChunk()->GetPage(0)) / 4096;
  EXPECT_EQ(disk.PageTrack(kIndexChunk, p), kTrack);
  // The three entries appended for this chunk share one slot, which names the chunk and spans its
  // first to its last time, 100 to 300.
  EXPECT_EQ(disk.Slot(kIndexChunk, p, 0).chunk, 2u);
  EXPECT_EQ(disk.Slot(kIndexChunk, p, 0).start, 100u);
  EXPECT_EQ(disk.Slot(kIndexChunk, p, 0).end, 300u);

  data_->writes.clear();
  ASSERT_EQ(WriteChunk({400}, false), 0);
  EXPECT_FALSE(IndexWritten());
  {
    // A flush writes the newest pages that reach the given time, no others.
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    // The newest page ends at 400, so it does not reach 401 and stays in memory; asking for 400
    // includes it.
    ASSERT_EQ(track_->FlushIndexPages(401), 0);
    EXPECT_FALSE(IndexWritten());
    ASSERT_EQ(track_->FlushIndexPages(400), 0);
    EXPECT_TRUE(IndexWritten());
  }
  {
    // Changes the page again after the flush. Without this frame, closing would find nothing new
    // and the check below would have no write to see.
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    const auto payload = Payload(500);
    ASSERT_TRUE(track_->PrepareWrite(payload.size(), 0, 0, false));
    ASSERT_EQ(track_->WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, 500), 0);
    ASSERT_EQ(track_->AppendIndex(500), 0);
  }
  data_->writes.clear();
  track_->Close();
  EXPECT_TRUE(IndexWritten()) << "closing writes the newest pages that changed";
  EXPECT_EQ(librecorder_test::ReadStore(*data_).MapEntry(3), (store_builder::MapValue{kTrack, 2}));
}

TEST_F(TrackWritingTest, ReopenedTrackReadsBackIdentically) {
  ASSERT_EQ(WriteChunk({100, 200, 300}), 0);
  ASSERT_EQ(WriteChunk({10000, 10040}), 0);
  Reopen();
  EXPECT_EQ(track_->GetChunkCount(), 2u);
  EXPECT_EQ(track_->GetStart().time, 100u);
  EXPECT_EQ(track_->GetEnd().time, 10040u);
  const CursorResult opened = track_->OpenCursor(100);
  ASSERT_EQ(opened.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  const uint64_t times[] = {100, 200, 300, 10000, 10040};
  // Frame numbers count from the cursor's start and run on across chunks: 0 to 2 come from the
  // first chunk, 3 and 4 from the second.
  for (uint64_t i = 0; i < 5; ++i) {
    const FrameResult r = track_->ReadFrame(opened.cursor, i);
    ASSERT_EQ(r.code, 0);
    // The size is signed, so it is checked before it is used as a length for the pointer range
    // below.
    ASSERT_GE(r.view.size, 0);
    EXPECT_EQ(r.view.time, times[i]);
    EXPECT_TRUE(r.view.VerifyCrc());
    EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Payload(times[i]));
  }
  track_->CloseCursor(opened.cursor);
  const auto disk = librecorder_test::ReadStore(*data_);
  EXPECT_EQ(disk.Record(2, 2).time, 300u);
  EXPECT_EQ(disk.Record(2, 2).flags, 2u | 8u);
  // The record after the third frame is all zero, which is how a reader of the chunk knows that
  // the list has ended.
  EXPECT_EQ(disk.Record(2, 3), store_builder::RecordValue{});
}

// The next chunk is written from the memory of the one finished before it: nothing of the
// older chunk may reach the new one's disk bytes, and both read back whole.
TEST_F(TrackWritingTest, AChunkAfterAFullOneCarriesNoneOfItsBytes) {
  std::vector<uint64_t> full;
  {
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    ASSERT_EQ(track_->StartChunk(file_.get(), file_->PopFreeChunk()), 0);
    // Writes until PrepareWrite refuses, so the number of frames follows from the chunk size.
    // Payloads here run from 200 to 240 bytes, 220 on average, so fewer than 1200 can fit in
    // 262144 bytes.
    for (uint64_t t = 100;; t += 10) {
      const auto payload = Payload(t);
      if (!track_->PrepareWrite(payload.size(), 0, 0, false)) break;
      ASSERT_EQ(track_->WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, t), 0);
      ASSERT_EQ(track_->AppendIndex(t), 0);
      full.push_back(t);
    }
    // Guards the test itself: if the loop stopped early, the old chunk would leave few bytes
    // behind and the search for leftovers below would prove little.
    ASSERT_GT(full.size(), 100u);
    ASSERT_EQ(track_->FinishChunk(true), 0);
  }
  const uint64_t late = full.back() + 1000;
  ASSERT_EQ(WriteChunk({late}), 0);
  const uint64_t k = track_->GetDataChunks().back().GetWhere().chunk;
  const std::vector<uint8_t> disk = data_->ToBytes();
  const uint64_t base = 4096 + k * C;
  // Record 0 describes the only frame in the new chunk, and its offset counts from the chunk's
  // start. Record 1 is the zero record, so the scan for leftovers begins at 2 * kFrameRecordSize.
  const auto record = librecorder_test::ReadStore(*data_).Record(k, 0);
  // Between the zero record that ends the list and the one frame's block: zeros only.
  for (uint64_t at = base + 2 * kFrameRecordSize; at < base + record.offset; ++at) {
    ASSERT_EQ(disk[at], 0) << "at chunk offset " << at - base;
  }
  Reopen();
  full.push_back(late);
  const CursorResult opened = track_->OpenCursor(full.front());
  ASSERT_EQ(opened.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  for (uint64_t i = 0; i < full.size(); ++i) {
    const FrameResult r = track_->ReadFrame(opened.cursor, i);
    ASSERT_EQ(r.code, 0);
    ASSERT_GE(r.view.size, 0);
    ASSERT_EQ(r.view.time, full[i]);
    ASSERT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Payload(full[i]));
  }
  track_->CloseCursor(opened.cursor);
}

TEST_F(TrackWritingTest, CountLimit) {
  // Fills chunks 2 to 6, which start at 1, 10001, 20001, 30001 and 40001.
  for (uint64_t c = 0; c < 5; ++c) ASSERT_EQ(WriteChunk({c * 10000 + 1, c * 10000 + 2}), 0);
  track_->Close();
  count_limit_ = 3;
  Reopen();
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  // With a limit of 3 the count goes 5, 4, 3, 2: at 3 one more chunk is still removed. Chunks 2, 3
  // and 4 go, and the track then starts at 30001 in chunk 5.
  EXPECT_EQ(track_->ApplyRetention(100000), 0);
  EXPECT_EQ(track_->GetChunkCount(), 2u) << "the loop runs while the count is at least the limit";
  EXPECT_EQ(track_->GetStart().time, 30001u);
  const auto disk = librecorder_test::ReadStore(*data_);
  for (uint64_t k : {2, 3, 4}) EXPECT_EQ(disk.MapEntry(k), store_builder::MapValue{}) << k;
  EXPECT_EQ(disk.MapEntry(5), (store_builder::MapValue{kTrack, 2}));
  ASSERT_EQ(removed_.size(), 3u);
  // The oldest chunk has nothing before it; after it comes the next chunk's start.
  EXPECT_EQ(removed_[0].first, std::nullopt);
  EXPECT_EQ(removed_[0].second, 10001u);
  EXPECT_EQ(removed_[1].second, 20001u);
}

TEST_F(TrackWritingTest, CountLimitOfOneStopsAtTheLastChunk) {
  for (uint64_t c = 0; c < 3; ++c) ASSERT_EQ(WriteChunk({c * 10000 + 1}), 0);
  track_->Close();
  count_limit_ = 1;
  Reopen();
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  // The count falls from 3 to 1, and 1 still meets the limit, so one more removal is tried. The
  // oldest chunk may not be removed when it is the only one, and that refusal becomes the result
  // of ApplyRetention.
  EXPECT_EQ(track_->ApplyRetention(100000), kOldestTooFew);
  EXPECT_EQ(track_->GetChunkCount(), 1u);
}

TEST_F(TrackWritingTest, AgeLimitKeepsTwoChunks) {
  for (uint64_t c = 1; c <= 4; ++c) ASSERT_EQ(WriteChunk({c * 10000, c * 10000 + 1000}), 0);
  track_->Close();
  age_limit_ = 15000;
  Reopen();
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  EXPECT_EQ(track_->ApplyRetention(35000), 0);
  // Ends 11000 (24000 old) and 21000 (14000 old): only the first is older than the limit.
  EXPECT_EQ(track_->GetChunkCount(), 3u);
  // The three remaining chunks, ending at 21000, 31000 and 41000, are all past the limit now, yet
  // only one is removed. Stopping at two counts as success here, unlike the count limit of one,
  // which returns an error code.
  EXPECT_EQ(track_->ApplyRetention(1000000), 0);
  EXPECT_EQ(track_->GetChunkCount(), 2u) << "fewer than three chunks are never aged out";
}

TEST_F(TrackWritingTest, TruncateRestoresTheNewestTimeFromThePages) {
  ASSERT_EQ(WriteChunk({100, 200}), 0);
  ASSERT_EQ(WriteChunk({10300, 10400}), 0);
  ASSERT_EQ(WriteChunk({20500, 20600}), 0);
  // The cut falls between the second chunk's end, 10400, and the third's start, 20500, so the
  // third chunk goes whole. The returned time is that of the newest frame left, 10400, not the
  // 10450 asked for.
  const TruncateResult r = track_->TruncateAfter(10450);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.time, 10400u);
  EXPECT_EQ(track_->GetLastFrameTime(), 10400u);
  EXPECT_EQ(track_->GetEnd().time, 10400u);
  EXPECT_EQ(track_->GetChunkCount(), 2u);
  EXPECT_EQ(librecorder_test::ReadStore(*data_).MapEntry(4), store_builder::MapValue{});
  ASSERT_FALSE(removed_.empty());
  // Data is now gone after 10400, the last time still held, so a listener learns the new end of
  // the track.
  EXPECT_EQ(removed_.back().first, 10400u);
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  EXPECT_EQ(track_->RemoveNewestChunk(), 0);
  EXPECT_EQ(track_->GetEnd().time, 200u);
  // Removal from the new end may take the last chunk too, whereas removal from the old end refuses
  // to. The track is then empty and its end is unset.
  EXPECT_EQ(track_->RemoveNewestChunk(), 0);
  EXPECT_EQ(track_->GetChunkCount(), 0u);
  EXPECT_FALSE(track_->GetEnd().IsSet());
  Reopen();
  EXPECT_EQ(track_->GetChunkCount(), 0u);
}

// Removing chunks when an emptied index page cannot be written back; the track keeps its chunks.
TEST_F(TrackWritingTest, RemovalFailsWhenAnEmptiedPageCannotBeWritten) {
  const struct {
    const char* name;
    bool oldest;
    int code;
  } cases[] = {
      {"oldest", true, kOldestPageWrite},
      {"newest", false, kNewestPageWrite},
  };
  for (const auto& c : cases) {
    SetUp();
    // A reopened track starts a new index page, so each chunk has a page of its own and
    // removing a whole chunk empties one.
    for (uint64_t k = 0; k < 3; ++k) {
      ASSERT_EQ(WriteChunk({k * 10000 + 1, k * 10000 + 2}), 0) << c.name;
      track_->Close();
      Reopen();
    }
    ASSERT_EQ(track_->GetIndexPages().size(), 3u) << c.name;
    const uint64_t index_begin = 4096 + kIndexChunk * C;
    // Returning true makes the operation fail. Only writes into the index chunk fail, so the error
    // must come from writing the emptied page. The lambda refers to index_begin, a local of this
    // loop pass, and so has to be cleared before the pass ends.
    data_->fault = [&](platform::MemoryFileData::Op op, uint64_t offset, uint64_t) {
      return op == platform::MemoryFileData::Op::kWrite && offset >= index_begin && offset < index_begin + C;
    };
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    const int code = c.oldest ? track_->RemoveOldestChunk().code : track_->RemoveNewestChunk();
    EXPECT_EQ(code, c.code) << c.name;
    // The failed page write must leave the track's own list as it was, so all three chunks are
    // still counted.
    EXPECT_EQ(track_->GetChunkCount(), 3u) << c.name;
    data_->fault = nullptr;
  }
}

TEST_F(TrackWritingTest, RemoveChunksUpTo) {
  for (uint64_t c = 0; c < 4; ++c) ASSERT_EQ(WriteChunk({c * 10000 + 1}), 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  // The track holds chunks 2 to 5, oldest first. Removal includes the named chunk, so 2 and 3 go,
  // 4 and 5 stay, and the result names 3. Chunk 99 is not on the track, which gives kUpToTooFew.
  const ChunkRemoval r = track_->RemoveChunksUpTo(file_.get(), 3);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.chunk, (ChunkRef{file_.get(), 3}));
  EXPECT_EQ(track_->GetChunkCount(), 2u);
  EXPECT_EQ(track_->RemoveChunksUpTo(file_.get(), 99).code, kUpToTooFew);
}

// A track writing into three stores, two of which share a user value: chunks in A, B, A, C,
// B, each store indexing its own chunks in pages of its own.
class TrackStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* paths[] = {"/s/a", "/s/b", "/s/c"};
    // A and C share user value 1, so a count by user value has to add their chunks together; B
    // stands alone with 2.
    const uint64_t user_values[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
      store_builder::StoreBuilder b(C, 16, kId);
      b.SetMapEntry(kIndexChunk, 0, store_builder::kIndex);
      librecorder_test::PutStore(fs_, paths[i], b);
      stores_[i] = std::make_unique<File>(user_values[i], fs_);
      ASSERT_EQ(stores_[i]->Init(paths[i], 0, C, kId).code, 0);
    }
    ASSERT_EQ(track_.Init(kTrack, false, 0, 0, utility::PrivateKey(), false, AesKey{}, {a(), b(), c()}, nullptr,
                          nullptr, nullptr),
              0);
    std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
    File* order[] = {a(), b(), a(), c(), b()};
    // Chunk i holds the times 10000 * i + 1 and 10000 * i + 2, so chunks_[2], the second one in A,
    // ends at 20002. Neighbouring chunks lie in different stores, which makes each chunk start a
    // new index page.
    for (int i = 0; i < 5; ++i) {
      const uint64_t k = order[i]->PopFreeChunk();
      chunks_.push_back({order[i], k});
      ASSERT_EQ(track_.StartChunk(order[i], k), 0);
      for (const uint64_t t : {10000u * i + 1, 10000u * i + 2}) {
        const auto payload = Payload(t);
        ASSERT_TRUE(track_.PrepareWrite(payload.size(), 0, 0, false));
        ASSERT_EQ(track_.WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, t), 0);
        ASSERT_EQ(track_.AppendIndex(t), 0);
      }
      ASSERT_EQ(track_.FinishChunk(true), 0);
    }
  }
  File* a() { return stores_[0].get(); }
  File* b() { return stores_[1].get(); }
  File* c() { return stores_[2].get(); }

  platform::MemoryFileSystem fs_;
  // Declared before track_ so that the track, which keeps plain pointers to these stores, is
  // destroyed first.
  std::unique_ptr<File> stores_[3];
  Track track_;
  std::vector<ChunkRef> chunks_;  // in the order written
};

TEST_F(TrackStoresTest, OldestChunkEndInTheListedStores) {
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  ASSERT_EQ(track_.GetIndexPages().size(), 5u) << "a page of its own for each chunk";
  const struct {
    const char* name;
    std::vector<File*> stores;
    ChunkPosition end;
  } cases[] = {
      {"all stores, as GetOldestChunkEnd", {a(), b(), c()}, {chunks_[0], 2}},
      {"the first chunk's store", {a()}, {chunks_[0], 2}},
      {"a later store: its own oldest chunk", {b()}, {chunks_[1], 10002}},
      {"one chunk only in the store: nothing follows it", {c()}, {}},
      {"two stores, the oldest chunk followed by the other store's", {c(), b()}, {chunks_[1], 10002}},
      {"no store", {}, {}},
  };
  EXPECT_EQ(track_.GetOldestChunkEnd(), (ChunkPosition{chunks_[0], 2}));
  // The answer is the end of the oldest chunk among the listed stores, provided another chunk in
  // those stores follows it. B holds chunks_[1] and chunks_[4], so it gives 10002; C holds only
  // chunks_[3] and gives an unset position. The order of the list does not matter.
  for (const auto& c : cases) EXPECT_EQ(track_.GetOldestChunkEndIn(c.stores), c.end) << c.name;

  ASSERT_EQ(track_.RemoveOldestChunk().code, 0);
  EXPECT_EQ(track_.GetOldestChunkEndIn({a()}), ChunkPosition{}) << "one chunk left in A";
  // A now has only chunks_[2], but C's chunks_[3] follows it, so the pair has an answer where A
  // alone has none.
  EXPECT_EQ(track_.GetOldestChunkEndIn({a(), c()}), (ChunkPosition{chunks_[2], 20002}));
  EXPECT_EQ(track_.GetOldestChunkEndIn({b()}), (ChunkPosition{chunks_[1], 10002}));
}

TEST_F(TrackStoresTest, OldestChunkEndNeedsTwoChunksOnTheTrack) {
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  while (track_.GetChunkCount() > 1) ASSERT_EQ(track_.RemoveOldestChunk().code, 0);
  EXPECT_EQ(track_.GetOldestChunkEndIn({a(), b(), c()}), ChunkPosition{});
  EXPECT_EQ(track_.GetOldestChunkEnd(), ChunkPosition{});
}

TEST_F(TrackStoresTest, CountChunksByStoreUserValue) {
  std::lock_guard<utility::RecursiveMutex> lock(track_.GetMutex());
  EXPECT_EQ(track_.CountChunksByStore(), (std::map<uint64_t, uint64_t>{{1, 3}, {2, 2}})) << "A and C share 1";
  ASSERT_EQ(track_.RemoveOldestChunk().code, 0);
  ASSERT_EQ(track_.RemoveNewestChunk(), 0);
  // The oldest chunk was in A and the newest in B. That leaves one each in A and C, counted
  // together as 2, and one in B.
  EXPECT_EQ(track_.CountChunksByStore(), (std::map<uint64_t, uint64_t>{{1, 2}, {2, 1}}));
  ASSERT_EQ(track_.RemoveFile(b(), false), 0);
  // A value without chunks drops out of the map instead of staying with a count of 0.
  EXPECT_EQ(track_.CountChunksByStore(), (std::map<uint64_t, uint64_t>{{1, 2}}));
  Track empty;
  EXPECT_TRUE(empty.CountChunksByStore().empty());
}

// Data, map, index: whenever an index page reaches the disk, the chunk being written is
// already the track's in the map. Looked at from inside each write to the index chunk.
TEST_F(TrackWritingTest, NoPageReachesTheDiskBeforeTheMapEntryOfTheChunkItNames) {
  const struct {
    const char* name;
    std::function<int(Track&)> write_pages;
  } cases[] = {
      {"a flush in mid-chunk", [](Track& t) { return t.FlushIndexPages(0); }},
      {"age retention in mid-chunk", [](Track& t) { return t.ApplyRetention(1000000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (uint64_t k = 1; k <= 3; ++k) ASSERT_EQ(WriteChunk({k * 10000, k * 10000 + 100}), 0);
    // Set on the open track, so no Reopen is needed and the limit takes effect at the next
    // ApplyRetention.
    track_->SetAgeLimit(1000);
    ASSERT_EQ(WriteChunk({50000, 50100}, false), 0);
    const uint64_t newest = track_->GetCurrentChunk().chunk;
    std::vector<store_builder::MapValue> seen;
    const uint64_t index_begin = 4096 + kIndexChunk * C;
    // Used as a probe, not as a failure: it returns false, so the write goes ahead, after noting
    // what the map on disk says about the newest chunk at that moment. It refers to locals of this
    // pass and is cleared once the pages are written.
    data_->fault = [&](platform::MemoryFileData::Op op, uint64_t offset, uint64_t) {
      if (op == platform::MemoryFileData::Op::kWrite && offset >= index_begin && offset < index_begin + C) {
        seen.push_back(librecorder_test::ReadStore(*data_).MapEntry(newest));
      }
      return false;
    };
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    ASSERT_EQ(c.write_pages(*track_), 0);
    data_->fault = nullptr;
    // Without at least one index write seen, the loop over the entries would pass without checking
    // anything.
    ASSERT_FALSE(seen.empty());
    for (const auto& entry : seen) EXPECT_EQ(entry, (store_builder::MapValue{kTrack, 2}));
    // What a crash now leaves opens with every frame written so far.
    const auto disk = data_->ToBytes();
    platform::MemoryFileSystem crashed;
    // The copy is taken while the first track is still open, so whatever it holds only in memory
    // is absent here, as it would be after a crash. Finding 50100 shows that the unfinished
    // chunk's frames, map entry and index page had all reached the disk.
    crashed.File("/s/store")->Assign(disk);
    File file(0, crashed);
    ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
    Track track;
    ASSERT_EQ(track.Init(kTrack, true, 0, 0, utility::PrivateKey(), true, AesKey{1, 2, 3}, {&file}, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(track.GetEnd().time, 50100u);
  }
}

TEST_F(TrackWritingTest, AddingAStoreKeepsTheNewestTime) {
  ASSERT_EQ(WriteChunk({100, 200, 300}), 0);
  store_builder::StoreBuilder other(C, 8, kId);
  other.SetMapEntry(1, 0, store_builder::kIndex);
  librecorder_test::PutStore(fs_, "/s/other", other);
  File second(4, fs_);
  ASSERT_EQ(second.Init("/s/other", 0, C, kId).code, 0);
  ASSERT_EQ(track_->AddFile(&second), 0);
  EXPECT_EQ(track_->GetLastFrameTime(), 300u);
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  ASSERT_EQ(track_->StartChunk(&second, second.PopFreeChunk()), 0);
  const uint8_t byte = 1;
  // Time order belongs to the track, not to the store: 250 is refused in a store that holds no
  // frames yet, because 300 was already written in the first one. 300 itself is accepted.
  EXPECT_EQ(track_->WriteFrame(false, {{{&byte, 1}, {}, {}}}, 250), kFrameTimeBefore);
  EXPECT_EQ(track_->WriteFrame(false, {{{&byte, 1}, {}, {}}}, 300), 0);
  // `second` is a local and is destroyed before the fixture's track_, so the track is closed while
  // that store still exists.
  track_->Close();
}

TEST_F(TrackWritingTest, AppendIndexRefusesATimeBeforeTheLastEnd) {
  ASSERT_EQ(WriteChunk({100, 200, 300}, false), 0);
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  // The entry for 300 is already in the page, so 299 would move the slot's end backwards;
  // repeating 300 is allowed.
  EXPECT_EQ(track_->AppendIndex(299), kFrameTimeBefore);
  EXPECT_EQ(track_->AppendIndex(300), 0);
  ASSERT_EQ(track_->FinishChunk(true), 0);
  track_->Close();
  Reopen();
  EXPECT_EQ(track_->GetEnd().time, 300u);
}

// A full disk under the chunk being written: closing maps nothing and writes no page for it,
// and the track opens again with everything written before.
TEST_F(TrackWritingTest, ClosingAfterAFailedFlushLeavesTheChunkUnmapped) {
  ASSERT_EQ(WriteChunk({100, 200}), 0);
  ASSERT_EQ(WriteChunk({10000, 10100}, false), 0);
  const uint64_t newest = track_->GetCurrentChunk().chunk;
  const uint64_t chunk_begin = 4096 + newest * C;
  // Only writes into the newest data chunk fail; the map and the index chunk stay writable. If
  // closing went on after the failed data write, its map or page writes would show up in the log.
  data_->fault = [&](platform::MemoryFileData::Op op, uint64_t offset, uint64_t) {
    return op == platform::MemoryFileData::Op::kWrite && offset >= chunk_begin && offset < chunk_begin + C;
  };
  data_->writes.clear();
  track_->Close();
  data_->fault = nullptr;
  EXPECT_TRUE(data_->writes.empty());
  EXPECT_EQ(librecorder_test::ReadStore(*data_).MapEntry(newest), store_builder::MapValue{});
  Reopen();
  EXPECT_EQ(track_->GetChunkCount(), 1u);
  EXPECT_EQ(track_->GetEnd().time, 200u);
}

TEST_F(TrackWritingTest, FinishingAChunkWithoutFramesMapsNothing) {
  std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
  const uint64_t k = file_->PopFreeChunk();
  ASSERT_EQ(track_->StartChunk(file_.get(), k), 0);
  // StartChunk changes nothing in the map on disk. With no frame written, finishing returns an
  // error code and the chunk's entry stays empty.
  EXPECT_EQ(track_->FinishChunk(true), kTrackNoFrameInChunk);
  EXPECT_EQ(librecorder_test::ReadStore(*data_).MapEntry(k), store_builder::MapValue{});
}

// Finishing a chunk writes each page once; closing afterwards writes nothing, since nothing
// changed.
TEST_F(TrackWritingTest, NoPageIsWrittenTwiceAndClosingWritesOnlyChanges) {
  ASSERT_EQ(WriteChunk({100, 200}), 0);
  data_->writes.clear();
  ASSERT_EQ(WriteChunk({10000, 10100, 10200}, false), 0);
  {
    std::lock_guard<utility::RecursiveMutex> lock(track_->GetMutex());
    ASSERT_EQ(track_->FinishChunk(true), 0);
  }
  std::map<uint64_t, int> pages;
  for (const auto& w : data_->writes) {
    // Splits each logged write into 4096-byte pages, so one write of 8192 bytes counts for two
    // pages, and overlapping writes of different sizes are still noticed.
    for (uint64_t p = w.offset; p < w.offset + w.size; p += 4096) ++pages[p];
  }
  for (const auto& [offset, times] : pages) EXPECT_EQ(times, 1) << "page at " << offset;
  EXPECT_TRUE(IndexWritten());
  data_->writes.clear();
  track_->Close();
  EXPECT_TRUE(data_->writes.empty());
  Reopen();
  data_->writes.clear();
  track_->Close();
  EXPECT_TRUE(data_->writes.empty()) << "a track only read writes nothing when closed";
}

}  // namespace
}  // namespace librecorder
