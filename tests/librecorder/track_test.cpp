// Tracks opened over builder stores: what Init keeps, what it repairs on disk, the time
// queries, and a track spanning two stores.
#include "librecorder/track.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/memory_store.h"
#include "librecorder/result_codes.h"

namespace librecorder {
namespace {

using store_builder::SlotValue;
using store_builder::StoreBuilder;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x99;
constexpr uint32_t kTrack = 5;
constexpr uint64_t kIndexChunk = 2;

std::vector<store_builder::Frame> Frames(std::vector<uint64_t> times) {
  std::vector<store_builder::Frame> frames;
  for (const uint64_t t : times) {
    store_builder::Frame f;
    f.time = t;
    f.payload.assign(100, static_cast<uint8_t>(t));
    frames.push_back(f);
  }
  return frames;
}

struct Opened {
  platform::MemoryFileSystem fs;
  std::shared_ptr<platform::MemoryFileData> data;
  std::unique_ptr<File> file;
};

void OpenStore(Opened& o, const StoreBuilder& b, const char* path = "/s/store") {
  o.data = librecorder_test::PutStore(o.fs, path, b);
  o.file = std::make_unique<File>(o.data.use_count(), o.fs);
  ASSERT_EQ(o.file->Init(path, 0, C, kId).code, 0);
}

int InitTrack(Track& track, uint32_t id, std::vector<File*> stores) {
  return track.Init(id, false, 0, 0, utility::PrivateKey(), false, AesKey{}, std::move(stores), nullptr, nullptr, nullptr);
}

std::vector<uint64_t> ChunkIndices(const Track& track) {
  std::vector<uint64_t> out;
  for (const DataChunk& c : track.GetDataChunks()) out.push_back(c.GetWhere().chunk);
  return out;
}

// Chunks 3 and 4 hold the track's frames at 100, 200 and 300, 400.
StoreBuilder Base() {
  StoreBuilder b(C, 12, kId);
  b.SetDataChunk(3, kTrack, Frames({100, 200}));
  b.SetDataChunk(4, kTrack, Frames({300, 400}));
  return b;
}

struct InitCase {
  const char* name;
  std::function<void(StoreBuilder&)> build;
  int code;
  std::vector<uint64_t> chunks;     // kept, oldest first
  uint64_t start, end;
  std::vector<uint64_t> freed;      // data chunks whose map entry is zero afterwards
  std::vector<uint64_t> pages_zeroed;  // index pages (of chunk 2) with track id 0 afterwards
  std::vector<uint64_t> left = {};     // still the track's in the map, though not listed
};

TEST(TrackInitTest, BuildsAndRepairsTheIndex) {
  const std::vector<SlotValue> both = {{0, 3, 100, 200}, {1, 4, 300, 400}};
  const InitCase cases[] = {
      {"healthy", [&](StoreBuilder& b) { b.SetIndexPage(kIndexChunk, 0, kTrack, both); }, 0, {3, 4}, 100, 400, {}, {}},
      {"page naming another track's chunk, whose frames it does not match, is dropped",
       [&](StoreBuilder& b) {
         b.SetDataChunk(6, 9, Frames({550}));
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
         b.SetIndexPage(kIndexChunk, 1, kTrack, {{0, 6, 500, 500}});
       },
       0, {3, 4}, 100, 400, {}, {1}},
      {"chunk no entry names is indexed from its records",
       [&](StoreBuilder& b) {
         b.SetDataChunk(7, kTrack, Frames({700, 800}));
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
       },
       0, {3, 4, 7}, 100, 800, {}, {}},
      {"chunk no entry names goes between the pages it falls between",
       [&](StoreBuilder& b) {
         b.SetDataChunk(5, kTrack, Frames({20000}));
         b.SetDataChunk(7, kTrack, Frames({700, 800}));
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
         b.SetIndexPage(kIndexChunk, 1, kTrack, {{0, 5, 20000, 20000}});
       },
       0, {3, 4, 7, 5}, 100, 20000, {}, {}},
      {"chunk without frames that no entry names is freed",
       [&](StoreBuilder& b) {
         b.SetDataChunk(7, kTrack, {});
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
       },
       0, {3, 4}, 100, 400, {7}, {}},
      {"page overlapping an earlier one is dropped; its chunk stays mapped, unlisted",
       [&](StoreBuilder& b) {
         b.SetDataChunk(5, kTrack, Frames({250}));
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
         b.SetIndexPage(kIndexChunk, 1, kTrack, {{0, 5, 250, 250}});
       },
       0, {3, 4}, 100, 400, {}, {1}, {5}},
      {"entry ending before it starts drops its page; the chunk is indexed from its records",
       [&](StoreBuilder& b) {
         b.SetDataChunk(5, kTrack, Frames({900}));
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
         b.SetIndexPage(kIndexChunk, 1, kTrack, {{0, 5, 900, 800}});
       },
       0, {3, 4, 5}, 100, 900, {}, {1}},
      {"a bad entry ends its run and the entries before it stay",
       [&](StoreBuilder& b) {
         b.SetDataChunk(5, kTrack, Frames({500, 600}));
         b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 9, 300, 400}, {2, 4, 300, 400}, {3, 5, 500, 600}});
       },
       0, {3, 4, 5}, 100, 600, {}, {}},
      {"index ending inside the newest chunk is extended to its last frame",
       [&](StoreBuilder& b) { b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 300, 300}}); },
       0, {3, 4}, 100, 400, {}, {}},
      {"index ending inside the newest chunk's first frame",
       [&](StoreBuilder& b) { b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}}); },
       0, {3, 4}, 100, 400, {}, {}},
      {"index reaching past the newest frame is cut back to it",
       [&](StoreBuilder& b) {
         b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 300, 450}, {2, 4, 9000, 9100}});
       },
       0, {3, 4}, 100, 400, {}, {}},
      {"head without frames is trimmed",
       [&](StoreBuilder& b) {
         b.SetDataChunk(3, kTrack, {});
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
       },
       0, {4}, 300, 400, {3}, {}},
      {"tail without frames is trimmed",
       [&](StoreBuilder& b) {
         b.SetDataChunk(5, kTrack, {});
         b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 300, 400}, {2, 5, 500, 600}});
       },
       0, {3, 4}, 100, 400, {5}, {}},
      {"tail page left empty is freed",
       [&](StoreBuilder& b) {
         b.SetDataChunk(5, kTrack, {});
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
         b.SetIndexPage(kIndexChunk, 1, kTrack, {{0, 5, 500, 600}});
       },
       0, {3, 4}, 100, 400, {5}, {1}},
      {"chunk named again after another ends the run there", [&](StoreBuilder& b) {
         b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 150}, {1, 4, 300, 400}, {2, 3, 500, 600}});
       },
       0, {3, 4}, 100, 400, {}, {}},
      {"indexed chunks without any frame are dropped with their entries", [&](StoreBuilder& b) {
         b.SetDataChunk(3, kTrack, {});
         b.SetDataChunk(4, kTrack, {});
         b.SetDataChunk(8, 9, Frames({50}));  // another track's frames confirm the chunk size
         b.SetIndexPage(kIndexChunk, 0, kTrack, both);
       },
       0, {}, 0, 0, {3, 4}, {0}},
      {"no index entry at all: the chunks are indexed from their records",
       [&](StoreBuilder& b) { b.SetMapEntry(kIndexChunk, 0, 1); }, 0, {3, 4}, 100, 400, {}, {}},
      {"no free index page to index them in: the chunks stay the track's", [&](StoreBuilder&) {}, 0, {}, 0, 0, {}, {},
       {3, 4}},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    StoreBuilder b = Base();
    c.build(b);
    Opened o;
    OpenStore(o, b);
    {
      Track track;
      ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), c.code);
      if (c.code != 0) continue;
      EXPECT_EQ(ChunkIndices(track), c.chunks);
      EXPECT_EQ(track.GetStart().time, c.start);
      EXPECT_EQ(track.GetEnd().time, c.end);
    }
    const auto disk = librecorder_test::ReadStore(*o.data);
    for (uint64_t k : c.chunks) EXPECT_EQ(disk.MapEntry(k), (store_builder::MapValue{kTrack, 2})) << k;
    for (uint64_t k : c.freed) {
      EXPECT_EQ(disk.MapEntry(k), store_builder::MapValue{}) << k;
    }
    for (uint64_t p : c.pages_zeroed) {
      EXPECT_EQ(disk.PageTrack(kIndexChunk, p), 0u) << p;
      EXPECT_TRUE(disk.IsZero(disk.PageOffset(kIndexChunk, p), 4096)) << p;
    }
    std::vector<uint64_t> mapped = c.chunks;
    mapped.insert(mapped.end(), c.left.begin(), c.left.end());
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(o.file->GetDataChunks(kTrack), mapped);
    {
      // What was repaired reached the disk: the next opening keeps the same without repairs.
      o.file.reset();
      auto again = std::make_unique<File>(1, o.fs);
      ASSERT_EQ(again->Init("/s/store", 0, C, kId).code, 0);
      const auto before = o.data->writes.size();
      Track track;
      ASSERT_EQ(InitTrack(track, kTrack, {again.get()}), 0);
      EXPECT_EQ(ChunkIndices(track), c.chunks);
      EXPECT_EQ(track.GetEnd().time, c.end);
      EXPECT_EQ(o.data->writes.size(), before) << "nothing left to repair";
    }
  }
}

// One flipped byte anywhere in the index entries of a page: every frame stays reachable.
TEST(TrackInitTest, OneFlippedByteInAnIndexSlotLosesNoFrame) {
  std::vector<uint64_t> times;
  for (uint64_t i = 1; i <= 120; ++i) times.push_back(i * 100);
  for (unsigned slot = 0; slot < 3; ++slot) {
    for (unsigned byte = 0; byte < 24; ++byte) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << ", byte " << byte);
      StoreBuilder b(C, 12, kId);
      for (uint64_t k = 0; k < 3; ++k) {
        b.SetDataChunk(3 + k, kTrack, Frames(std::vector<uint64_t>(times.begin() + 40 * k, times.begin() + 40 * (k + 1))));
      }
      b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 4000}, {1, 4, 4100, 8000}, {2, 5, 8100, 12000}});
      const uint64_t at = b.SlotOffset(kIndexChunk, 0, slot) + byte;
      b.PutU8(at, static_cast<uint8_t>(b.ToBytes()[at] ^ 0xFF));
      Opened o;
      OpenStore(o, b);
      Track track;
      ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
      EXPECT_EQ(ChunkIndices(track), (std::vector<uint64_t>{3, 4, 5}));
      EXPECT_EQ(track.GetEnd().time, 12000u);
      const CursorResult opened = track.OpenCursor(track.GetStart().time);
      ASSERT_EQ(opened.code, 0);
      std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
      uint64_t read = 0;
      for (uint64_t i = 0;; ++i) {
        const FrameResult r = track.ReadFrame(opened.cursor, i);
        ASSERT_EQ(r.code, 0);
        if (r.view.size < 0) break;
        EXPECT_EQ(r.view.time, times[i]);
        ++read;
      }
      EXPECT_EQ(read, 120u);
      // A middle entry's start moved later but still in order cannot be told without reading
      // every chunk; its frames are read on from the chunk before.
      for (const uint64_t t : {100u, 4000u, 8000u, 12000u}) {
        EXPECT_EQ(track.FindChunk(t).chunk, 3 + (t - 100) / 4000) << t;
      }
      track.CloseCursor(opened.cursor);
    }
  }
}

// Opens the track of `b`'s store, which must hold chunks 3, 4 and 5 after its repairs and pass
// `check`, then opens the store again: that second opening finds nothing left to repair.
void ExpectRepairedInOneOpening(const StoreBuilder& b, const std::function<void(Track&)>& check) {
  Opened o;
  OpenStore(o, b);
  {
    Track track;
    ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
    EXPECT_EQ(ChunkIndices(track), (std::vector<uint64_t>{3, 4, 5}));
    check(track);
  }
  o.file.reset();
  File again(1, o.fs);
  ASSERT_EQ(again.Init("/s/store", 0, C, kId).code, 0);
  const auto before = o.data->writes.size();
  Track track;
  ASSERT_EQ(InitTrack(track, kTrack, {&again}), 0);
  EXPECT_EQ(ChunkIndices(track), (std::vector<uint64_t>{3, 4, 5}));
  EXPECT_EQ(o.data->writes.size(), before) << "nothing left to repair";
}

// The first entry names the second chunk with the first one's times (one changed byte). The
// first chunk is indexed again before it in the same opening.
TEST(TrackInitTest, AChunkBeforeAMisnamedFirstEntryIsPlacedInOneOpening) {
  StoreBuilder b = Base();
  b.SetDataChunk(5, kTrack, Frames({500, 600}));
  b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 4, 100, 200}, {1, 4, 300, 400}, {2, 5, 500, 600}});
  ExpectRepairedInOneOpening(b, [](Track& track) { EXPECT_EQ(track.GetStart().time, 100u); });
}

// The second entry's times lie far after its chunk's frames (bytes changed), and the chunk after
// it is indexed nowhere: cutting the entry back lets that chunk find its place, in the same
// opening.
TEST(TrackInitTest, RepairsThatShowFurtherRepairsAreDoneInOneOpening) {
  StoreBuilder b = Base();
  b.SetDataChunk(5, kTrack, Frames({500, 600}));
  b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 1u << 30, 1u << 31}});
  ExpectRepairedInOneOpening(b, [](Track& track) { EXPECT_EQ(track.GetEnd().time, 600u); });
}

TEST(TrackInitTest, HeadTrimReachesTheDiskWhenTheTrackCloses) {
  StoreBuilder b = Base();
  b.SetDataChunk(3, kTrack, {});
  b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 300, 400}});
  Opened o;
  OpenStore(o, b);
  {
    Track track;
    ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
  }
  const auto disk = librecorder_test::ReadStore(*o.data);
  EXPECT_EQ(disk.Slot(kIndexChunk, 0, 0).chunk, 0u);
  EXPECT_EQ(disk.Slot(kIndexChunk, 0, 1).chunk, 4u);
  EXPECT_EQ(disk.Slot(kIndexChunk, 0, 1).start, 300u);
}

// A sound track costs its opening and closing one scan of the records of its oldest and of its
// newest chunk (131072 bytes each), and no write; the chunks between stay unread. The store's
// opening makes those reads (to weigh the chunk size) and keeps them for the track, which then
// reads nothing; opened again, the track reads them itself.
TEST(TrackInitTest, OpeningAndClosingReadEachEdgeChunkOnce) {
  StoreBuilder b = Base();
  b.SetDataChunk(5, kTrack, Frames({500, 600}));
  b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 300, 400}, {2, 5, 500, 600}});
  Opened o;
  OpenStore(o, b);
  const uint64_t read = o.file->GetBytesRead();
  const uint64_t written = o.file->GetBytesWritten();
  {
    Track track;
    ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
    EXPECT_EQ(track.GetStart().time, 100u);
    EXPECT_EQ(track.GetEnd().time, 600u);
  }
  EXPECT_EQ(o.file->GetBytesRead() - read, 0u);
  EXPECT_EQ(o.file->GetBytesWritten(), written);
  // Opened again, the kept pages are gone (taken): the scans read.
  const uint64_t reread = o.file->GetBytesRead();
  {
    Track track;
    ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
  }
  EXPECT_EQ(o.file->GetBytesRead() - reread, 2u * 131072);
  EXPECT_EQ(o.file->GetBytesWritten(), written);
}

TEST(TrackInitTest, TrackIdLimit) {
  StoreBuilder b = Base();
  Opened o;
  OpenStore(o, b);
  Track track;
  EXPECT_EQ(InitTrack(track, 0xFFFFFF, {o.file.get()}), 0);
  Track wide;
  EXPECT_EQ(InitTrack(wide, 0x1000000, {o.file.get()}), kTrackBadId);
}

TEST(TrackQueryTest, TimeQueries) {
  StoreBuilder b = Base();
  b.SetDataChunk(5, kTrack, Frames({20000, 21000}));
  // Chunk 4 again after 5 would be a duplicate; entries 3, 3, 4, 5: CountChunks counts 3.
  b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 150}, {1, 3, 160, 200}, {2, 4, 300, 400}});
  b.SetIndexPage(kIndexChunk, 1, kTrack, {{0, 5, 20000, 21000}});
  Opened o;
  OpenStore(o, b);
  Track track;
  ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
  EXPECT_EQ(track.CountChunks(0, ~uint64_t{0}), 3u);
  EXPECT_EQ(track.CountChunks(350, 20000), 2u);
  EXPECT_EQ(track.CountChunks(401, 19999), 0u);
  EXPECT_EQ(track.FindChunk(99).chunk, 0u);
  EXPECT_EQ(track.FindChunk(100).chunk, 3u);
  EXPECT_EQ(track.FindChunk(350).chunk, 4u);
  EXPECT_EQ(track.FindChunk(19999).chunk, 4u);
  EXPECT_EQ(track.FindChunk(30000).chunk, 5u);
  EXPECT_EQ(track.FindChunk(30000).file, o.file.get());
  const TimeRangesResult all = track.GetTimeRanges(0, ~uint64_t{0});
  ASSERT_EQ(all.code, 0);
  EXPECT_EQ(all.ranges, (std::vector<TimeRange>{{100, 400}, {20000, 21000}}));
  const TimeRangesResult cut = track.GetTimeRanges(150, 20500);
  ASSERT_EQ(cut.code, 0);
  EXPECT_EQ(cut.ranges, (std::vector<TimeRange>{{200, 400}, {20000, 21000}}));
  EXPECT_EQ(track.GetFirstFrame(201).position.time, 300u);
  EXPECT_EQ(track.GetLastFrame().position.time, 21000u);
  EXPECT_EQ(track.GetEnd().time, 21000u);
  EXPECT_EQ(track.GetCurrentChunk().chunk, 5u);
}

TEST(TrackQueryTest, TrackWithoutIndexEntries) {
  Opened o;
  OpenStore(o, StoreBuilder(C, 12, kId));
  Track track;
  ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
  EXPECT_FALSE(track.GetStart().IsSet());
  EXPECT_FALSE(track.GetEnd().IsSet());
  EXPECT_EQ(track.CountChunks(0, ~uint64_t{0}), 0u);
  EXPECT_TRUE(track.GetTimeRanges(0, ~uint64_t{0}).ranges.empty());
}

// Two stores holding one chunk of the track each: frames 100-200 in a, 10000-10100 in b.
void OpenTwoStores(Opened& a, Opened& b) {
  StoreBuilder first(C, 12, kId);
  first.SetDataChunk(3, kTrack, Frames({100, 200}));
  first.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}});
  StoreBuilder second(C, 12, kId);
  second.SetDataChunk(6, kTrack, Frames({10000, 10100}));
  second.SetIndexPage(kIndexChunk, 3, kTrack, {{0, 6, 10000, 10100}});
  OpenStore(a, first, "/s/a");
  OpenStore(b, second, "/s/b");
}

TEST(TrackQueryTest, TrackSpanningTwoStores) {
  Opened a;
  Opened b;
  OpenTwoStores(a, b);
  Track track;
  ASSERT_EQ(InitTrack(track, kTrack, {a.file.get(), b.file.get()}), 0);
  ASSERT_EQ(track.GetChunkCount(), 2u);
  EXPECT_EQ(track.GetDataChunks()[0].GetWhere(), (ChunkRef{a.file.get(), 3}));
  EXPECT_EQ(track.GetDataChunks()[1].GetWhere(), (ChunkRef{b.file.get(), 6}));
  EXPECT_EQ(track.GetStart().time, 100u);
  EXPECT_EQ(track.GetEnd().time, 10100u);
  EXPECT_EQ(track.CountChunks(0, ~uint64_t{0}), 2u);
  EXPECT_EQ(track.FindChunk(10050), (ChunkRef{b.file.get(), 6}));
  EXPECT_EQ(track.FindChunk(5000), (ChunkRef{a.file.get(), 3}));
  EXPECT_EQ(track.GetCurrentIndexFile(), b.file.get());
}

TEST(TrackQueryTest, ReleaseChunksGivesBackOneStore) {
  StoreBuilder b = Base();
  b.SetIndexPage(kIndexChunk, 0, kTrack, {{0, 3, 100, 200}, {1, 4, 300, 400}});
  Opened o;
  OpenStore(o, b);
  Track track;
  ASSERT_EQ(InitTrack(track, kTrack, {o.file.get()}), 0);
  const uint64_t free_before = o.file->GetStats().free_chunks;
  EXPECT_EQ(o.file->ReleaseChunks(track), 0);
  EXPECT_EQ(track.GetChunkCount(), 0u);
  EXPECT_TRUE(track.GetIndexPages().empty());
  EXPECT_EQ(o.file->GetStats().free_chunks, free_before + 2);
  const auto disk = librecorder_test::ReadStore(*o.data);
  EXPECT_EQ(disk.MapEntry(3), store_builder::MapValue{});
  EXPECT_EQ(disk.PageTrack(kIndexChunk, 0), 0u);
}

TEST(TrackQueryTest, AddFileAndRemoveFile) {
  Opened a;
  Opened b;
  OpenTwoStores(a, b);
  Track track;
  ASSERT_EQ(InitTrack(track, kTrack, {a.file.get()}), 0);
  EXPECT_EQ(track.GetEnd().time, 200u);
  ASSERT_EQ(track.AddFile(b.file.get()), 0);
  EXPECT_EQ(track.AddFile(b.file.get()), 0) << "already listed";
  EXPECT_EQ(track.GetChunkCount(), 2u);
  EXPECT_EQ(track.GetEnd().time, 10100u);
  EXPECT_EQ(track.RemoveFile(a.file.get(), true), 0);
  EXPECT_EQ(track.GetChunkCount(), 1u);
  EXPECT_EQ(track.GetStart().time, 10000u);
  EXPECT_EQ(track.GetCurrentChunk(), (ChunkRef{b.file.get(), 6}));
}

}  // namespace
}  // namespace librecorder
