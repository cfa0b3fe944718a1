/*
 * Checks how an index page, a 4-byte track id followed by 170 slots of chunk, start and end, is
 * parsed into one run of used slots, and how that run is then extended, queried, trimmed and
 * written. The tests of parsing, appending, queries, removal and order build the page in memory
 * and give it no chunk, so they touch no store. The write tests take their page from an opened
 * File on a memory file system, and compare the bytes that reached the store with what the page
 * still holds in memory.
 */
#include "librecorder/index_page_ref.h"

#include <gtest/gtest.h>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "memory_store.h"
#include "platform/memory_file_system.h"
#include "support/store_builder/store_builder.h"

namespace {

using librecorder::IndexEntry;
using librecorder::IndexPageRef;
using librecorder::TimeRange;

// One index page in memory, filled byte by byte.
struct Page {
  alignas(4096) uint8_t bytes[4096] = {};

  // Stores the value low byte first without calling the library, so the layout is stated here
  // independently of the code under test.
  void Put(uint64_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  Page& Track(uint32_t id) {
    Put(0, id, 4);
    return *this;
  }
  // Slots are 24 bytes each after the track id: slot 169 starts at 4 + 24 * 169 = 4060 and ends at
  // 4084, where the reserved bytes begin.
  Page& Slot(unsigned s, uint64_t chunk, uint64_t start, uint64_t end) {
    Put(4 + 24 * s, chunk, 8);
    Put(4 + 24 * s + 8, start, 8);
    Put(4 + 24 * s + 16, end, 8);
    return *this;
  }
  // The code is checked here and the reference is returned even when parsing fails, so that a test
  // can look at the bounds a failed parse leaves.
  IndexPageRef Parse(int expected = 0) {
    IndexPageRef ref;
    EXPECT_EQ(ref.Parse(nullptr, bytes), expected);
    return ref;
  }
};

// The run begins at the first slot that names a chunk and stops before the next one that does not.
// Its first entry's times are taken as they are, the second must not end before it starts, and the
// third must not start before the second ends.
TEST(IndexPageParse, RunBounds) {
  const struct {
    const char* name;
    std::vector<std::array<uint64_t, 4>> slots;  // slot, chunk, start, end
    int code;
    uint32_t first;
    uint32_t last;
  } cases[] = {
      {"empty page", {}, 0, 0, 0},
      {"times without a chunk are an empty slot", {{0, 0, 5, 6}, {4, 0, 1, 1}}, 0, 0, 0},
      {"slots 3 to 5", {{3, 7, 1, 2}, {4, 7, 3, 4}, {5, 8, 5, 6}}, 0, 3, 5},
      {"a gap ends the run", {{0, 7, 1, 2}, {1, 7, 3, 4}, {3, 7, 5, 6}}, 0, 0, 1},
      {"last slot only", {{169, 7, 1, 2}}, 0, 169, 169},
      {"run up to the last slot", {{168, 7, 1, 2}, {169, 7, 3, 4}}, 0, 168, 169},
      {"first entry is not tested", {{0, 7, 9, 1}, {1, 7, 2, 3}}, 0, 0, 1},
      {"second entry start after end", {{0, 7, 1, 2}, {1, 7, 5, 4}}, 2001000, 0, 0},
      {"second entry may start before the first ends", {{0, 7, 10, 20}, {1, 7, 5, 6}}, 0, 0, 1},
      {"third entry before the second's end", {{0, 7, 1, 2}, {1, 7, 5, 9}, {2, 7, 8, 10}}, 2001001, 0, 1},
      {"third entry at the second's end", {{0, 7, 1, 2}, {1, 7, 5, 9}, {2, 7, 9, 10}}, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.Track(3);
    for (const auto& s : c.slots) page.Slot(static_cast<unsigned>(s[0]), s[1], s[2], s[3]);
    // Bytes after the last slot are reserved and never read as a slot.
    page.Put(4084, ~uint64_t{0}, 8);
    const IndexPageRef ref = page.Parse(c.code);
    // The bounds hold after a failure too: a third entry starting at 8, before the second's end of
    // 9, leaves slots 0 to 1 as the run, so the entries before the bad one stay usable.
    EXPECT_EQ(ref.GetFirstSlot(), c.first);
    EXPECT_EQ(ref.GetLastSlot(), c.last);
  }
}

TEST(IndexPageAppend, ExtendWithinTheGapElseNewSlot) {
  Page page;
  IndexPageRef ref = page.Parse();
  ASSERT_TRUE(ref.IsEmpty());
  ASSERT_EQ(ref.Append(4, 1000), 0);
  EXPECT_EQ(ref.GetEntry(0), (IndexEntry{4, 1000, 1000}));
  const struct {
    uint64_t chunk;
    uint64_t t;
    uint32_t last;
    IndexEntry entry;  // the run's last entry afterwards
  } steps[] = {
      {4, 5999, 0, {4, 1000, 5999}},   // 4999 after the end: extends
      {4, 10999, 1, {4, 10999, 10999}},  // exactly 5000 after: new entry
      {4, 10998, 2, {4, 10998, 10998}},  // below the end: new entry
      {5, 10998, 3, {5, 10998, 10998}},  // another chunk: new entry
      {5, 10998, 3, {5, 10998, 10998}},  // the same time again extends (to itself)
  };
  // The steps share one page and depend on their order: the fifth finds the entry opened by the
  // fourth, a gap of 0, and so slot 3 stays the last.
  for (const auto& s : steps) {
    EXPECT_TRUE(ref.CanAppend(s.chunk, s.t));
    ASSERT_EQ(ref.Append(s.chunk, s.t), 0);
    EXPECT_EQ(ref.GetLastSlot(), s.last);
    EXPECT_EQ(ref.GetEntry(ref.GetLastSlot()), s.entry);
  }
}

TEST(IndexPageAppend, FullPageTakesOnlyExtensions) {
  Page page;
  // Neighbouring entries are only 90 apart, but parsing does not merge them, so all 170 slots stay
  // in use and the last one ends at 16910.
  for (unsigned s = 0; s < 170; ++s) page.Slot(s, 2, 100 * s, 100 * s + 10);
  IndexPageRef ref = page.Parse();
  ASSERT_EQ(ref.GetLastSlot(), 169u);
  // The gap is 0, but another chunk needs a new slot and none is left.
  EXPECT_FALSE(ref.CanAppend(3, 16910));
  EXPECT_EQ(ref.Append(3, 16910), librecorder::kPageFull);
  EXPECT_TRUE(ref.CanAppend(2, 16911));
  EXPECT_EQ(ref.Append(2, 16911), 0);
  EXPECT_EQ(ref.GetEntry(169).end, 16911u);
  // A gap of exactly 5000 no longer extends, and the refused append must leave the last entry as
  // it was.
  EXPECT_EQ(ref.Append(2, 16911 + 5000), librecorder::kPageFull);
  EXPECT_EQ(ref.GetEntry(169).end, 16911u);
}

TEST(IndexPageQueries, TimeRangesChunksAndPositions) {
  Page page;
  // The run starts at slot 2, so a query that took slot 0 for its first entry would fail.
  page.Slot(2, 4, 1000, 2000).Slot(3, 4, 6999, 8000).Slot(4, 5, 13000, 14000).Slot(5, 5, 14500, 15000);
  IndexPageRef ref = page.Parse();
  // 6999 - 2000 < 5000 joins; 13000 - 8000 = 5000 does not; 14500 joins again.
  EXPECT_EQ(ref.GetTimeRanges(0, ~uint64_t{0}), (std::vector<TimeRange>{{1000, 8000}, {13000, 15000}}));
  // Entries ending before `from` are skipped until a range starts; entries starting after `to` stop the walk.
  EXPECT_EQ(ref.GetTimeRanges(2001, 13000), (std::vector<TimeRange>{{6999, 8000}, {13000, 14000}}));
  EXPECT_EQ(ref.GetTimeRanges(20000, 30000), std::vector<TimeRange>{});
  EXPECT_EQ(ref.GetTimeRanges(0, 999), std::vector<TimeRange>{});
  EXPECT_EQ(ref.GetChunks(), (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(ref.ChunkAt(999), 0u);
  EXPECT_EQ(ref.ChunkAt(1000), 4u);
  // The answer is the chunk of the last entry starting at or before the time, even past that
  // entry's end: slot 3 ends at 8000 but answers until slot 4 starts at 13000. Before the first
  // start it is 0, meaning no chunk.
  EXPECT_EQ(ref.ChunkAt(12999), 4u);
  EXPECT_EQ(ref.ChunkAt(~uint64_t{0}), 5u);
  EXPECT_EQ(ref.GetFirst().chunk.chunk, 4u);
  EXPECT_EQ(ref.GetFirst().time, 1000u);
  EXPECT_EQ(ref.GetLast().chunk.chunk, 5u);
  EXPECT_EQ(ref.GetLast().time, 15000u);
  EXPECT_FALSE(Page().Parse().GetFirst().IsSet());
}

// A start joins the range before it only from that range's end up to 4999 after it. Here 4000 lies
// below 5000, so the ranges returned can overlap.
TEST(IndexPageQueries, OverlappingEntryStartsANewRange) {
  Page page;
  page.Slot(0, 4, 1000, 5000).Slot(1, 4, 4000, 6000);
  EXPECT_EQ(page.Parse().GetTimeRanges(0, ~uint64_t{0}), (std::vector<TimeRange>{{1000, 5000}, {4000, 6000}}));
}

TEST(IndexPageRemove, FrontAndBack) {
  Page page;
  page.Slot(1, 4, 1, 2).Slot(2, 4, 3, 4).Slot(3, 5, 5, 6).Slot(4, 6, 7, 8).Slot(5, 6, 9, 10);
  IndexPageRef ref = page.Parse();
  // Only the unbroken entries for the given chunk at that end of the run are removed, and the
  // result names the chunk now at that end: slots 1 and 2 go, and slot 3 names chunk 5.
  auto front = ref.RemoveFront(4);
  EXPECT_EQ(front.removed, 2u);
  EXPECT_EQ(front.chunk, 5u);
  EXPECT_EQ(ref.GetFirstSlot(), 3u);
  EXPECT_EQ(ref.GetEntry(1), IndexEntry{});
  auto back = ref.RemoveBack(6);
  EXPECT_EQ(back.removed, 2u);
  EXPECT_EQ(back.chunk, 5u);
  EXPECT_EQ(ref.GetLastSlot(), 3u);
  EXPECT_EQ(ref.RemoveFront(9).removed, 0u);
  // With no entry left to name, the result gives the chunk just removed, and both bounds return to
  // 0.
  auto last = ref.RemoveBack(5);
  EXPECT_EQ(last.removed, 1u);
  EXPECT_EQ(last.chunk, 5u);
  EXPECT_TRUE(ref.IsEmpty());
  EXPECT_EQ(ref.GetFirstSlot(), 0u);
  EXPECT_EQ(ref.GetLastSlot(), 0u);
  for (unsigned s = 0; s < 170; ++s) EXPECT_EQ(ref.GetEntry(s), IndexEntry{}) << s;
}

// The earlier run sits in a higher slot than the later one, so an order by slot instead of start
// time would fail. An empty run is not less than itself, as a strict ordering requires.
TEST(IndexPageOrder, EmptyRunsFirstThenByFirstStart) {
  Page empty, early, late;
  early.Slot(4, 1, 100, 200);
  late.Slot(0, 1, 300, 400);
  const IndexPageRef e = empty.Parse(), a = early.Parse(), b = late.Parse();
  EXPECT_TRUE(e < a);
  EXPECT_FALSE(a < e);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(e < e);
}

constexpr uint64_t C = 262144;

class IndexPageWrite : public testing::Test {
 protected:
  void SetUp() override {
    store_builder::StoreBuilder store(C, 4, 1);
    store_builder::Frame frame;  // chunk 2's record confirms the chunk size
    frame.time = 10;
    frame.payload.assign(100, 1);
    store.SetDataChunk(2, 7, {frame});
    // Chunk 2 stands at both ends of the run, with chunk 3 between, so dropping its trailing
    // entries can be told from dropping all of its entries.
    store.SetIndexPage(1, 2, 7, {{5, 2, 10, 20}, {6, 3, 30, 40}, {7, 2, 50, 60}, {8, 2, 70, 80}});
    data_ = librecorder_test::PutStore(fs_, "/s/store", store);
    ASSERT_EQ(file_.Init("/s/store", 0, C, 1).code, 0);
    auto pages = file_.GetIndexPages(7);
    ASSERT_EQ(pages.pages.size(), 1u);
    ref_ = pages.pages[0];
    // Forgets whatever the opening wrote, so that a test counts only its own writes.
    data_->writes.clear();
  }
  store_builder::StoreReader Disk() const { return librecorder_test::ReadStore(*data_); }

  // Declared before file_, which is constructed with a reference to it.
  platform::MemoryFileSystem fs_;
  std::shared_ptr<platform::MemoryFileData> data_;
  librecorder::File file_{0, fs_};
  IndexPageRef ref_;
};

TEST_F(IndexPageWrite, WriteWithoutMovesTheRunToSlotZeroAndDropsTrailingEntries) {
  // Slots 7 and 8 are dropped, while slot 5, also for chunk 2, is kept because slot 6 follows it.
  // Slots 5 and 6 land in slots 0 and 1.
  ASSERT_EQ(ref_.WriteWithout(2), 0);
  ASSERT_EQ(data_->writes.size(), 1u);
  EXPECT_EQ(data_->writes[0].offset, 4096 + C + 2 * 4096);
  const auto disk = Disk();
  EXPECT_EQ(disk.PageTrack(1, 2), 7u);
  EXPECT_EQ(disk.Slot(1, 2, 0).chunk, 2u);
  EXPECT_EQ(disk.Slot(1, 2, 0).start, 10u);
  EXPECT_EQ(disk.Slot(1, 2, 1).chunk, 3u);
  EXPECT_EQ(disk.Slot(1, 2, 2).chunk, 0u);  // the trailing entries for chunk 2 are left out
  EXPECT_EQ(disk.Slot(1, 2, 5).chunk, 0u);
  // Memory is untouched.
  EXPECT_EQ(ref_.GetFirstSlot(), 5u);
  EXPECT_EQ(ref_.GetEntry(8).chunk, 2u);
}

TEST_F(IndexPageWrite, WriteWithoutEveryEntryLeavesOnlyTheTrackId) {
  Page page;
  page.Slot(0, 9, 1, 2);
  // Taking slots 5 and 6 off the front leaves only 7 and 8, both for chunk 2, so the write below
  // has no entry to keep.
  ASSERT_EQ(ref_.RemoveFront(2).removed, 1u);
  ASSERT_EQ(ref_.RemoveFront(3).removed, 1u);
  ASSERT_EQ(ref_.WriteWithout(2), 0);
  const auto disk = Disk();
  EXPECT_EQ(disk.PageTrack(1, 2), 7u);
  EXPECT_TRUE(disk.IsZero(disk.PageOffset(1, 2) + 4, 4092));
}

TEST_F(IndexPageWrite, WriteAndFailure) {
  // A gap of 4999 still extends slot 8, and Write, unlike WriteWithout, leaves the run in its own
  // slots on disk.
  ASSERT_EQ(ref_.Append(2, 80 + 4999), 0);
  ASSERT_EQ(ref_.Write(), 0);
  EXPECT_EQ(Disk().Slot(1, 2, 8).end, 80u + 4999);
  data_->fault = [](platform::MemoryFileData::Op op, uint64_t, uint64_t) {
    return op == platform::MemoryFileData::Op::kWrite;
  };
  EXPECT_EQ(ref_.Write(), librecorder::kIndexPageWrite);
  EXPECT_EQ(ref_.WriteWithout(2), librecorder::kIndexPageWrite);
  // A reference to no page gives the same code as a failed transfer, so the code alone does not
  // tell the two apart.
  EXPECT_EQ(IndexPageRef().Write(), librecorder::kIndexPageWrite);
}

}  // namespace
