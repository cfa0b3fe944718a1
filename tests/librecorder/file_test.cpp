// The File's repairs, map changes and free lists, checked against the bytes on disk (its lock:
// file_lock_test.cpp).
#include "librecorder/file.h"

#include <gtest/gtest.h>

#include <functional>

#include "librecorder/result_codes.h"
#include "librecorder/track.h"
#include "memory_store.h"
#include "platform/memory_file_system.h"
#include "support/store_builder/store_builder.h"
#include "support/store_builder/store_reader.h"
#include "support/temp_dir/temp_dir.h"

namespace {

using librecorder::MapEntry;
using store_builder::StoreBuilder;
using store_builder::StoreReader;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 5;

// One frame at time t: a data chunk's first record, which confirms the store's chunk size.
std::vector<store_builder::Frame> OneFrame(uint64_t t) {
  store_builder::Frame f;
  f.time = t;
  f.payload.assign(100, 1);
  return {f};
}

TEST(FileRepair, StalePageIsZeroedOnDiskAndItsTrackNotReported) {
  test_support::TempDir dir;
  StoreBuilder store(C, 4, kId);
  store.SetIndexPage(1, 0, 5, {{3, 0, 7, 9}});          // chunk index 0: no entries, times left over
  store.SetIndexPage(1, 1, 6, {{0, 2, 100, 200}});
  store.SetDataChunk(2, 6, OneFrame(100));
  store.PutU64(store.PageOffset(1, 0) + 4084, 0x1234);  // reserved bytes are cleared with the page
  store.WriteTo(dir / "store");
  {
    librecorder::File file(0);
    const auto result = file.Init(dir / "store", 0, C, kId);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.track_ids, std::vector<uint32_t>{6});
    // Not on the free list in the opening that repaired it.
    EXPECT_EQ(file.GetStats().free_index_pages, C / 4096 - 2);
  }
  const StoreReader disk(dir / "store");
  EXPECT_EQ(disk.PageTrack(1, 0), 0u);
  EXPECT_TRUE(disk.IsZero(disk.PageOffset(1, 0), 4084));
  EXPECT_EQ(disk.PageTrack(1, 1), 6u);
  EXPECT_EQ(disk.Slot(1, 1, 0).end, 200u);
  librecorder::File again(0);
  ASSERT_EQ(again.Init(dir / "store", 0, C, kId).code, 0);
  EXPECT_EQ(again.GetStats().free_index_pages, C / 4096 - 1);
}

TEST(FileRepair, UnknownMapKindIsFreeButStaysOnDisk) {
  test_support::TempDir dir;
  StoreBuilder store(C, 5, kId);
  store.SetMapEntry(2, 0x00ABCD, 7);
  store.SetDataChunk(3, 1, OneFrame(10));
  store.WriteTo(dir / "store");
  {
    librecorder::File file(0);
    ASSERT_EQ(file.Init(dir / "store", 0, C, kId).track_ids, std::vector<uint32_t>{1});
    EXPECT_EQ(file.GetStats().free_chunks, 3u);
    EXPECT_EQ(file.GetStats().data_chunks, 1u);
    // The lowest free chunk is given out first.
    EXPECT_EQ(file.PopFreeChunk(), 1u);
    EXPECT_EQ(file.PopFreeChunk(), 2u);
    EXPECT_EQ(file.PopFreeChunk(), 4u);
    EXPECT_EQ(file.PopFreeChunk(), 0u);  // none left
  }
  const StoreReader disk(dir / "store");
  EXPECT_EQ(disk.MapEntry(2), (store_builder::MapValue{0x00ABCD, 7}));
}

TEST(FileRepair, ABadEntryEndsItsPagesRun) {
  // The entries before a bad one still index their chunks: the page stays its track's,
  // trimmed in memory and on disk. Only a page no track can own is free.
  const struct {
    const char* name;
    uint32_t track;
    std::vector<store_builder::SlotValue> slots;
    int kept;  // entries left, -1 for a free page
  } cases[] = {
      {"second entry ends before it starts", 8, {{0, 2, 10, 20}, {1, 2, 30, 25}, {2, 2, 40, 50}}, 1},
      {"third entry starts before the second ends", 8, {{0, 2, 10, 20}, {1, 2, 30, 40}, {2, 2, 35, 50}}, 2},
      {"track id beyond 24 bits", 0x01000008, {{0, 2, 10, 20}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    StoreBuilder store(C, 4, kId);
    store.SetIndexPage(1, 3, c.track, c.slots);
    // The page's chunk is its track's, with a frame: the chunk size is confirmed, and repairs are
    // written.
    if (c.kept >= 0) store.SetDataChunk(2, c.track, OneFrame(10));
    store.WriteTo(dir / "store");
    const auto before = StoreReader(dir / "store").bytes();
    librecorder::File file(0);
    const auto result = file.Init(dir / "store", 0, C, kId);
    ASSERT_EQ(result.code, 0);
    if (c.kept < 0) {
      EXPECT_TRUE(result.track_ids.empty());
      EXPECT_EQ(file.GetStats().free_index_pages, C / 4096);
      EXPECT_EQ(StoreReader(dir / "store").bytes(), before) << "nothing is written for a free page";
      continue;
    }
    EXPECT_EQ(result.track_ids, std::vector<uint32_t>{8});
    EXPECT_EQ(file.GetStats().free_index_pages, C / 4096 - 1);
    const auto pages = file.GetIndexPages(8);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(pages.pages[0].GetLastSlot(), static_cast<uint32_t>(c.kept - 1));
    const StoreReader disk(dir / "store");
    for (unsigned s = 0; s < c.slots.size(); ++s) {
      const auto slot = disk.Slot(1, 3, s);
      if (s < static_cast<unsigned>(c.kept)) {
        EXPECT_EQ(slot.chunk, c.slots[s].chunk) << s;
        EXPECT_EQ(slot.end, c.slots[s].end) << s;
      } else {
        EXPECT_EQ(slot.chunk, 0u) << "trimmed on disk: " << s;
      }
    }
  }
}

// Where nothing in the file confirms the chunk size (no data chunk, no page naming one of its
// track's chunks), not a byte is written: a store that shows no recorded data opens, its repairs
// made in memory only; one whose index has entries is refused, since at a wrong size the chunks
// handed to a recorder could hold another size's frames.
TEST(FileRepair, NothingIsWrittenUnderAChunkSizeNothingConfirms) {
  const struct {
    const char* name;
    std::function<void(StoreBuilder&)> page;
    int code;
  } cases[] = {
      {"a stale page", [](StoreBuilder& b) { b.SetIndexPage(1, 3, 5, {{9, 0, 1, 1}}); }, 0},
      {"a bad entry", [](StoreBuilder& b) { b.SetIndexPage(1, 3, 8, {{0, 2, 10, 20}, {1, 2, 30, 25}}); },
       librecorder::kInitGeometry},
      {"a page naming a chunk the map does not give its track",
       [](StoreBuilder& b) { b.SetIndexPage(1, 3, 8, {{0, 2, 10, 20}}); }, librecorder::kInitGeometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem fs;
    StoreBuilder store(C, 4, kId);
    c.page(store);
    const auto data = librecorder_test::PutStore(fs, "/s/store", store);
    librecorder::File file(0, fs);
    const auto result = file.Init("/s/store", 0, C, kId);
    ASSERT_EQ(result.code, c.code);
    if (c.code == 0) {
      EXPECT_FALSE(file.ChunkSizeConfirmed());
      EXPECT_TRUE(result.track_ids.empty());
      librecorder::Track track;
      EXPECT_EQ(track.Init(5, false, 0, 0, utility::PrivateKey(), false, librecorder::AesKey{}, {&file}, nullptr,
                           nullptr, nullptr),
                0);
    }
    EXPECT_TRUE(data->writes.empty()) << data->writes.size() << " writes";
  }
}

TEST(FileRepair, ASecondEntryThatEndsBeforeTheFirstStartsIsStillValid) {
  // Only entries from the third on are checked against the one before them.
  test_support::TempDir dir;
  StoreBuilder store(C, 4, kId);
  store.SetDataChunk(2, 8, OneFrame(10));
  store.SetIndexPage(1, 0, 8, {{0, 2, 500, 400}, {1, 2, 10, 20}, {2, 2, 20, 30}});
  store.WriteTo(dir / "store");
  librecorder::File file(0);
  ASSERT_EQ(file.Init(dir / "store", 0, C, kId).track_ids, std::vector<uint32_t>{8});
  const auto pages = file.GetIndexPages(8);
  ASSERT_EQ(pages.pages.size(), 1u);
  EXPECT_EQ(pages.pages[0].GetLastSlot(), 2u);
}

// A store of 1100 chunks has a map of two pages; only the memory file can count the writes.
TEST(FileMap, SetChunkEntryRewritesExactlyOneMapPage) {
  platform::MemoryFileSystem fs;
  StoreBuilder store(C, 1100, kId);
  auto data = librecorder_test::PutStore(fs, "/s/store", store);
  librecorder::File file(0, fs);
  ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
  EXPECT_EQ(file.GetNumHeaderChunks(), 1u);
  data->writes.clear();

  ASSERT_EQ(file.SetChunkEntry(1050, MapEntry::Make(0x123456, 2)), 0);
  ASSERT_EQ(data->writes.size(), 1u);
  EXPECT_EQ(data->writes[0].offset, 4096u + 4096u);  // entry 1050 sits at map byte 4200
  EXPECT_EQ(data->writes[0].size, 4096u);
  uint8_t entry[4];
  data->ReadBytes(4096 + 4 * 1050, entry, 4);
  EXPECT_EQ(entry[0], 0x56);
  EXPECT_EQ(entry[1], 0x34);
  EXPECT_EQ(entry[2], 0x12);
  EXPECT_EQ(entry[3], 2);

  // The same entry again writes nothing.
  ASSERT_EQ(file.SetChunkEntry(1050, MapEntry::Make(0x123456, 2)), 0);
  EXPECT_EQ(data->writes.size(), 1u);
  // Entries outside the usable chunks are refused instead of written.
  EXPECT_EQ(file.SetChunkEntry(0, MapEntry::Make(1, 2)), librecorder::kSetEntryOutOfRange);
  EXPECT_EQ(file.SetChunkEntry(1100, MapEntry::Make(1, 2)), librecorder::kSetEntryOutOfRange);
  EXPECT_EQ(file.GetBytesWritten(), 4096u);
}

TEST(FileMap, SetChunkEntryOnDisk) {
  test_support::TempDir dir;
  StoreBuilder store(C, 4, kId);
  store.SetDataChunk(2, 3, OneFrame(10));  // its frame written, its map entry not yet
  store.SetMapEntry(2, 0, store_builder::kFree);
  store.WriteTo(dir / "store");
  librecorder::File file(0);
  EXPECT_EQ(file.SetChunkEntry(2, MapEntry::Make(3, 2)), librecorder::kSetEntryNoMap);
  ASSERT_EQ(file.Init(dir / "store", 0, C, kId).code, 0);
  ASSERT_EQ(file.SetChunkEntry(2, MapEntry::Make(3, 2)), 0);
  file.Close();
  const StoreReader disk(dir / "store");
  EXPECT_EQ(disk.MapEntry(2), (store_builder::MapValue{3, 2}));
  librecorder::File again(0);
  EXPECT_EQ(again.Init(dir / "store", 0, C, kId).track_ids, std::vector<uint32_t>{3});
}

TEST(FileMap, FreeChunksAndDeleteTracksRewriteMapAndPages) {
  test_support::TempDir dir;
  StoreBuilder store(C, 6, kId);
  store.SetMapEntry(2, 3, store_builder::kData)
      .SetMapEntry(3, 4, store_builder::kData)
      .SetMapEntry(4, 3, store_builder::kData)
      .SetIndexPage(1, 0, 3, {{0, 2, 1, 2}, {1, 4, 3, 4}})
      .SetIndexPage(1, 1, 4, {{0, 3, 1, 2}});
  store.SetDataChunk(3, 4, OneFrame(1));
  store.WriteTo(dir / "store");
  librecorder::File file(0);
  ASSERT_EQ(file.Init(dir / "store", 0, C, kId).track_ids, (std::vector<uint32_t>{3, 4}));
  ASSERT_EQ(file.DeleteTracks({3}), 0);
  EXPECT_EQ(file.GetStats().free_chunks, 3u);
  EXPECT_EQ(file.GetStats().free_index_pages, C / 4096 - 1);
  {
    const StoreReader disk(dir / "store");
    EXPECT_EQ(disk.MapEntry(2), (store_builder::MapValue{0, 0}));
    EXPECT_EQ(disk.MapEntry(4), (store_builder::MapValue{0, 0}));
    EXPECT_EQ(disk.MapEntry(3), (store_builder::MapValue{4, 2}));
    EXPECT_EQ(disk.PageTrack(1, 0), 0u);
    EXPECT_EQ(disk.Slot(1, 0, 0).chunk, 0u);
    EXPECT_EQ(disk.Slot(1, 0, 1).chunk, 4u);  // only the first slot is cleared
    EXPECT_EQ(disk.PageTrack(1, 1), 4u);
  }
  std::vector<uint64_t> chunks{3};
  ASSERT_EQ(file.FreeChunks(chunks), 0);
  EXPECT_TRUE(chunks.empty());
  EXPECT_EQ(StoreReader(dir / "store").MapEntry(3), (store_builder::MapValue{0, 0}));
}

// The per-track chunk lists against a pass over the map, after every kind of map change.
TEST(FileMap, DataChunksFollowEveryMapChange) {
  test_support::TempDir dir;
  StoreBuilder store(C, 12, kId);
  store.SetMapEntry(2, 3, store_builder::kData)
      .SetMapEntry(3, 4, store_builder::kData)
      .SetMapEntry(4, 3, store_builder::kData)
      .SetMapEntry(5, 3, 7)
      .SetMapEntry(6, 0, store_builder::kIndex)
      .SetMapEntry(7, 5, store_builder::kData)
      .SetMapEntry(9, 3, store_builder::kData);
  store.SetDataChunk(2, 3, OneFrame(10));
  store.WriteTo(dir / "store");
  librecorder::File file(0);
  ASSERT_EQ(file.Init(dir / "store", 0, C, kId).code, 0);
  const auto by_map = [&file](uint32_t track) {
    std::vector<uint64_t> chunks;
    for (uint64_t k = file.GetNumHeaderChunks(); k < file.GetChunkCount(); ++k) {
      const MapEntry e = file.GetChunkEntry(k);
      if (e.Kind() == librecorder::kKindData && e.TrackId() == track) chunks.push_back(k);
    }
    return chunks;
  };
  const auto check = [&](const char* step) {
    for (const uint32_t track : {0u, 3u, 4u, 5u, 6u}) EXPECT_EQ(file.GetDataChunks(track), by_map(track)) << step << ", track " << track;
  };
  EXPECT_EQ(file.GetDataChunks(3), (std::vector<uint64_t>{2, 4, 9}));
  check("opened");
  ASSERT_EQ(file.SetChunkEntry(8, MapEntry::Make(3, librecorder::kKindData)), 0);
  ASSERT_EQ(file.SetChunkEntry(3, MapEntry::Make(3, librecorder::kKindData)), 0);
  ASSERT_EQ(file.SetChunkEntry(7, MapEntry::Make(6, librecorder::kKindData)), 0);
  ASSERT_EQ(file.SetChunkEntry(5, MapEntry::Make(4, librecorder::kKindData)), 0);
  ASSERT_EQ(file.SetChunkEntry(10, MapEntry::Make(0, librecorder::kKindIndex)), 0);
  ASSERT_EQ(file.SetChunkEntry(11, MapEntry::Make(6, librecorder::kKindData)), 0);
  ASSERT_EQ(file.SetChunkEntry(11, MapEntry::Make(6, 9)), 0);
  check("set");
  EXPECT_EQ(file.GetDataChunks(3), (std::vector<uint64_t>{2, 3, 4, 8, 9}));
  std::vector<uint64_t> freed{4, 8, 0, 99};
  ASSERT_EQ(file.FreeChunks(freed), 0);
  check("freed");
  ASSERT_EQ(file.DeleteTracks({3}), 0);
  check("deleted");
  EXPECT_TRUE(file.GetDataChunks(3).empty());
  EXPECT_EQ(file.GetDataChunks(6), (std::vector<uint64_t>{7}));
  file.Close();
  EXPECT_TRUE(file.GetDataChunks(4).empty());
}

TEST(FileFreeLists, ChunksGivenBackAreTakenFirstAndOnlyUsableOnesAreListed) {
  platform::MemoryFileSystem fs;
  StoreBuilder store(C, 6, kId);
  store.SetMapEntry(4, 9, store_builder::kData);
  store.SetDataChunk(2, 9, OneFrame(10));
  librecorder_test::PutStore(fs, "/s/store", store);
  librecorder::File file(0, fs);
  ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
  EXPECT_EQ(file.GetStats().free_chunks, 3u);  // 1, 3, 5
  for (const uint64_t bad : {uint64_t{0}, uint64_t{6}, uint64_t{1} << 32, uint64_t{1} << 40}) file.PushFreeChunk(bad);
  EXPECT_EQ(file.GetStats().free_chunks, 3u);
  file.PushFreeChunk(4);
  EXPECT_EQ(file.PopFreeChunk(), 4u);
  EXPECT_EQ(file.PopFreeChunk(), 1u);
  EXPECT_EQ(file.PopFreeChunk(), 3u);
  EXPECT_EQ(file.PopFreeChunk(), 5u);
  EXPECT_EQ(file.PopFreeChunk(), 0u);
}

TEST(FileFreeLists, IndexPagesAreListedOnceAndGivenBackLastFirst) {
  platform::MemoryFileSystem fs;
  StoreBuilder store(C, 4, kId);
  store.SetIndexPage(1, 0, 9, {{0, 2, 1, 2}});
  store.SetDataChunk(2, 9, OneFrame(1));
  librecorder_test::PutStore(fs, "/s/store", store);
  librecorder::File file(0, fs);
  ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
  const uint64_t free_pages = file.GetStats().free_index_pages;
  auto popped = file.PopFreeIndexPage();
  ASSERT_TRUE(popped.found);
  file.PushFreeIndexPage(popped.page);
  file.PushFreeIndexPage(popped.page);
  EXPECT_EQ(file.GetStats().free_index_pages, free_pages);
  // A page listed by the opening is not listed twice either.
  librecorder::IndexChunk* chunk = popped.page.GetIndexChunk();
  file.PushFreeIndexPage(librecorder::IndexPageRef::MakeFree(chunk, popped.page.GetPage() - 4096));
  EXPECT_EQ(file.GetStats().free_index_pages, free_pages);
  // A listed page is nobody's, whatever track id it holds in memory.
  EXPECT_EQ(file.PopFreeIndexPage().page.GetPage(), popped.page.GetPage());
  popped.page.SetTrackId(9);
  file.PushFreeIndexPage(popped.page);
  EXPECT_EQ(file.GetIndexPages(9).pages.size(), 1u);
  while (file.PopFreeIndexPage().found) {
  }
  EXPECT_EQ(file.GetIndexPages(9).pages.size(), 2u) << "given out, the page is the track's again";
  EXPECT_EQ(file.GetStats().free_index_pages, 0u);
}

// Failures of each step, made by the memory file's fault hook.
TEST(FileFaults, EachFailingStepGivesItsCode) {
  using Op = platform::MemoryFileData::Op;
  const struct {
    const char* name;
    Op op;
    uint64_t offset;  // the transfer that fails
    int code;
  } cases[] = {
      {"header read", Op::kRead, 0, librecorder::kInitHeaderRead},
      {"map read", Op::kRead, 4096, librecorder::kInitMapRead},
      {"index chunk read", Op::kRead, 4096 + C, librecorder::kIndexChunkRead},
      {"stale page write", Op::kWrite, 4096 + C + 4096, librecorder::kInitStalePageWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem fs;
    StoreBuilder store(C, 4, kId);
    store.SetIndexPage(1, 1, 5, {{9, 0, 1, 1}});  // stale
    // Track 6's chunk confirms the chunk size, so that the stale page is written.
    store.SetIndexPage(1, 0, 6, {{0, 2, 100, 100}});
    store.SetDataChunk(2, 6, OneFrame(100));
    auto data = librecorder_test::PutStore(fs, "/s/store", store);
    data->fault = [&c](Op op, uint64_t offset, uint64_t) { return op == c.op && offset == c.offset; };
    librecorder::File file(0, fs);
    EXPECT_EQ(file.Init("/s/store", 0, C, kId).code, c.code);
  }
}

TEST(FileFaults, MapWritesThatFailAreReported) {
  using Op = platform::MemoryFileData::Op;
  platform::MemoryFileSystem fs;
  StoreBuilder store(C, 4, kId);
  store.SetDataChunk(2, 3, OneFrame(10));
  auto data = librecorder_test::PutStore(fs, "/s/store", store);
  librecorder::File file(0, fs);
  ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
  data->fault = [](Op op, uint64_t, uint64_t) { return op == Op::kWrite; };
  EXPECT_EQ(file.SetChunkEntry(3, MapEntry::Make(3, 2)), librecorder::kSetEntryWrite);
  std::vector<uint64_t> chunks{3};
  EXPECT_EQ(file.FreeChunks(chunks), librecorder::kFreeChunksMapWrite);
  EXPECT_EQ(file.DeleteTracks({3}), librecorder::kDeleteTracksMapWrite);
  EXPECT_EQ(file.GetBytesWritten(), 0u);
}

TEST(FileBounds, AMapBeyondItsBoundIsRefusedBeforeAllocating) {
  platform::MemoryFileSystem fs;
  StoreBuilder store(C, 4, kId);
  auto data = librecorder_test::PutStore(fs, "/s/store", store);
  data->size = 4096 + ((uint64_t{1} << 28) + 1) * C;  // 2^28 + 1 chunks: a map above 1 GiB
  librecorder::File file(0, fs);
  EXPECT_EQ(file.Init("/s/store", 0, C, kId).code, librecorder::kInitMapAlloc);
}

TEST(FileMap, HeaderChunksGrowWithTheMapAndTheirEntriesAreNotInterpreted) {
  const struct {
    uint64_t chunks;
    uint64_t header_chunks;
  } cases[] = {{65536, 1}, {65537, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunks);
    platform::MemoryFileSystem fs;
    StoreBuilder store(C, c.chunks, kId);
    store.SetMapEntry(1, 3, store_builder::kData);  // a map chunk when H = 2
    store.SetDataChunk(2, 4, OneFrame(10));          // its record confirms the chunk size
    librecorder_test::PutStore(fs, "/s/store", store);
    librecorder::File file(0, fs);
    const auto result = file.Init("/s/store", 0, C, kId);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(file.GetNumHeaderChunks(), c.header_chunks);
    EXPECT_EQ(file.GetUsableCount(), c.chunks - c.header_chunks);
    EXPECT_EQ(result.track_ids, c.header_chunks == 1 ? (std::vector<uint32_t>{3, 4}) : std::vector<uint32_t>{4});
    EXPECT_EQ(file.GetStats().header_chunks, c.header_chunks);
    EXPECT_EQ(file.GetStats().free_chunks, c.chunks - c.header_chunks - result.track_ids.size());
    // The map, the first record page of each data chunk (the geometry check), and, as no index
    // page names the data chunks, the first and last page of each free chunk and of chunk 1,
    // which holds no record (an index chunk whose kind byte was changed would be found there),
    // and the first page of chunk 2, whose record shows it is a data chunk.
    const uint64_t data_pages = c.header_chunks == 1 ? 3 + 2 : 2;
    EXPECT_EQ(file.GetBytesRead(), 4u * c.chunks + (4096 - 4u * c.chunks % 4096) % 4096 + 4096 * data_pages +
                                       2 * 4096 * file.GetStats().free_chunks);
  }
}

TEST(FileIo, ReadAndWriteCodesAndCounters) {
  platform::MemoryFileSystem fs;
  librecorder_test::PutStore(fs, "/s/store", StoreBuilder(C, 4, kId));
  librecorder::File file(0, fs);
  alignas(4096) static uint8_t page[2 * 4096];
  EXPECT_EQ(file.Read(4096, page, 4096), librecorder::kIoTransfer);  // not open
  ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
  const uint64_t read = file.GetBytesRead();
  EXPECT_EQ(file.Read(4096 + C, page, 4096), 0);
  EXPECT_EQ(file.Read(4096 + C + 1, page, 4096), librecorder::kIoTransfer);
  EXPECT_EQ(file.Read(4096, page + 1, 4096), librecorder::kIoTransfer);
  EXPECT_EQ(file.Read(uint64_t{1} << 63, page, 4096), librecorder::kIoPosition);
  EXPECT_EQ(file.Read(4096 + 4 * C, page, 4096), librecorder::kIoTransfer);  // past the end
  EXPECT_EQ(file.GetBytesRead(), read + 4096);
  EXPECT_EQ(file.Write(4096 + 2 * C, page, 2 * 4096), 0);
  EXPECT_EQ(file.Write(4096 + 2 * C, page, 100), librecorder::kIoTransfer);
  EXPECT_EQ(file.GetBytesWritten(), 2u * 4096);
}

}  // namespace
