// The opening's map scan: the geometry checked before anything is written, chunks whose map
// entry the index and their own pages contradict, and what the scan reads to learn it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "librecorder/data_chunk.h"
#include "librecorder/file.h"
#include "librecorder/memory_store.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"
#include "librecorder/written_store.h"
#include "support/store_builder/recorded_store.h"

namespace librecorder {
namespace {

using store_builder::MapValue;
using store_builder::RecordedStore;
using store_builder::StoreBuilder;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x5C;

// Track 1 in chunks 2-4, track 2 in chunks 5-6; the index chunk is chunk 1.
RecordedStore TwoTracks(uint64_t chunk_count = 24, uint64_t index_chunk = 1) {
  return RecordedStore(C, chunk_count, kId, index_chunk,
                       {{1, {2, 3, 4}, 30, 1000, false}, {2, {5, 6}, 30, 900000, false}});
}

int InitTrack(Track& track, uint32_t id, File& file) {
  return track.Init(id, false, 0, 0, utility::PrivateKey(), false, AesKey{}, {&file}, nullptr, nullptr, nullptr);
}

struct Opened {
  platform::MemoryFileSystem fs;
  std::shared_ptr<platform::MemoryFileData> data;
  File file{0, fs};
  InitResult result;
};

void Open(Opened& o, const StoreBuilder& b, uint64_t chunk_size = C) {
  o.data = librecorder_test::PutStore(o.fs, "/s/store", b);
  o.result = o.file.Init("/s/store", 0, chunk_size, kId);
}

// A new store with its index chunk in chunk 1, in the memory file system, and the plan recorded
// into it by the library.
std::shared_ptr<platform::MemoryFileData> RecordStore(platform::MemoryFileSystem& fs, uint64_t chunk_size,
                                                      uint64_t chunk_count,
                                                      const std::vector<librecorder_test::ChunkPlan>& plan,
                                                      uint64_t payload, uint64_t step,
                                                      librecorder_test::Recording& recording) {
  StoreBuilder b(chunk_size, chunk_count, kId);
  b.SetMapEntry(1, 0, store_builder::kIndex);
  const auto data = librecorder_test::PutStore(fs, "/s/store", b);
  File file(0, fs);
  EXPECT_EQ(file.Init("/s/store", 0, chunk_size, kId).code, 0);
  EXPECT_EQ(librecorder_test::Record(file, plan, payload, step, recording), 0);
  return data;
}

// The header's chunk size doubled: the index chunk's place now holds zeros, so it reads as an
// index chunk of free pages; the data chunks' first records end their blocks at the old size.
TEST(FileScanGeometry, DataRecordsThatSpeakForAnotherChunkSizeRefuseTheOpening) {
  RecordedStore recorded(C, 24, kId, 11, {{1, {2, 3, 4}, 30, 1000, false}, {2, {5, 6, 7}, 30, 900000, false}});
  recorded.builder().SetHeaderField(store_builder::HeaderField::kChunkSize, 2 * C);
  Opened o;
  Open(o, recorded.builder(), 2 * C);
  EXPECT_EQ(o.result.code, kInitGeometry);
  EXPECT_TRUE(o.data->writes.empty());
}

// Used chunks high in the file, as after older tracks were deleted: three tracks in 12 chunks,
// the chunks between the index chunk (1) and them free. With the header's chunk size made a
// multiple of the real one (byte 14) the index chunk's place and every data chunk the map still
// shows read as zeros, so nothing at that size disagrees; only the chunk starts at the real size
// hold first records. A recorder that opens the store as the header says must not be handed a
// recorded chunk as free.
TEST(FileScanGeometry, AChunkSizeThatNothingConfirmsIsNotTakenAsProven) {
  const struct {
    const char* name;
    uint64_t chunk_count;
    uint64_t first_used;
    uint8_t times;  // the header's chunk size over the real one
  } cases[] = {
      {"40 chunks, 20 to 31 used, byte 14 from 04 to 08", 40, 20, 2},
      // The larger size's map is one page; the real one's entries for the used chunks lie past it.
      {"2048 chunks, 1500 to 1511 used, byte 14 from 04 to 20", 2048, 1500, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t u = c.first_used;
    RecordedStore recorded(C, c.chunk_count, kId, 1,
                           {{1, {u, u + 1, u + 2, u + 3}, 30, 1000, false},
                            {2, {u + 4, u + 5, u + 6, u + 7}, 30, 900000, false},
                            {3, {u + 8, u + 9, u + 10, u + 11}, 30, 5000000, true}});
    StoreBuilder damaged = recorded.builder();
    damaged.PutU8(14, static_cast<uint8_t>(4 * c.times));
    Opened o;
    o.data = librecorder_test::PutStore(o.fs, "/s/store", damaged);
    // As a recorder that takes the header's values: a probe, then the opening with them.
    ASSERT_EQ(o.file.Init("/s/store", 0, 0, 0).code, kInitIdentifierMismatch);
    const uint64_t header_size = o.file.GetChunkSize();
    ASSERT_EQ(header_size, c.times * C);
    o.result = o.file.Init("/s/store", 0, header_size, kId);
    EXPECT_EQ(o.result.code, kInitGeometry);
    if (o.result.code == 0) {
      std::vector<uint64_t> handed_out;  // in chunks of the real size
      for (uint64_t k = o.file.PopFreeChunk(); k != 0; k = o.file.PopFreeChunk()) {
        for (uint64_t part = c.times * k; part < c.times * (k + 1); ++part) {
          if (part >= u && part < u + 12) handed_out.push_back(part);
        }
      }
      EXPECT_TRUE(handed_out.empty()) << handed_out.size() << " recorded chunks handed out as free";
    }
    EXPECT_TRUE(o.data->writes.empty());

    // The byte put back: every track is there.
    Opened again;
    Open(again, recorded.builder());
    ASSERT_EQ(again.result.code, 0);
    EXPECT_EQ(again.result.track_ids, (std::vector<uint32_t>{1, 2, 3}));
    for (const uint32_t id : again.result.track_ids) {
      Track track;
      ASSERT_EQ(InitTrack(track, id, again.file), 0);
      EXPECT_EQ(track.GetChunkCount(), 4u);
    }
  }
}

// The chunk sizes a store's length allows (whole chunks, at least three) around its real size:
// the largest below it, the real one, the smallest above it and the largest of all.
std::vector<uint64_t> SizesAround(uint64_t area, uint64_t real) {
  std::vector<uint64_t> allowed;
  for (uint64_t size = kChunkSizeUnit; size < kChunkSizeLimit && area / size >= kMinChunkCount; size += kChunkSizeUnit) {
    if (area % size == 0) allowed.push_back(size);
  }
  std::set<uint64_t> picked = {real, allowed.back()};
  const auto at = std::find(allowed.begin(), allowed.end(), real);
  if (at != allowed.begin()) picked.insert(*(at - 1));
  if (at + 1 != allowed.end()) picked.insert(*(at + 1));
  return std::vector<uint64_t>(picked.begin(), picked.end());
}

// Stores the library wrote with one track in data chunk 2 (chunk 1 the index chunk), as a recorder
// leaves them after its first recording.
struct OneChunkStore {
  const char* name;
  uint64_t chunk_size;
  uint64_t chunk_count;
  uint64_t frames;  // 0: the chunk filled
  uint64_t payload;
};

const OneChunkStore kOneChunkStores[] = {
    {"64 chunks of 1 MiB", uint64_t{1} << 20, 64, 0, 1500},
    {"30 chunks of 512 KiB", 2 * C, 30, 0, 1500},
    {"3 chunks of 1 MiB", uint64_t{1} << 20, 3, 0, 1500},
    {"48 chunks of 256 KiB, one frame", C, 48, 1, 1017},
};

std::shared_ptr<platform::MemoryFileData> WriteOneChunkStore(platform::MemoryFileSystem& fs, const OneChunkStore& s,
                                                             librecorder_test::Recording& recording) {
  return RecordStore(fs, s.chunk_size, s.chunk_count, {{1, s.frames}}, s.payload, 40, recording);
}

// Opens the store as a recorder that takes the header's values does: a probe, then the opening
// with them.
InitResult OpenAsRecorder(File& file, uint64_t header_size) {
  EXPECT_EQ(file.Init("/s/store", 0, 0, 0).code, kInitIdentifierMismatch);
  EXPECT_EQ(file.GetChunkSize(), header_size);
  return file.Init("/s/store", 0, header_size, kId);
}

void PutChunkSize(platform::MemoryFileData& data, uint64_t size) {
  uint8_t bytes[8];
  StoreU64(bytes, size);
  data.WriteBytes(kHeaderChunkSizeOffset, bytes, 8);
}

// Those stores with their chunk size changed, alone or with data chunk 2's kind byte: at the
// header's size nothing is left to confirm it (the index chunk's place holds zeros or a part of
// another chunk), while at the real size the index page names its track's chunk, whose first
// record ends at the chunk end. Opened as a recorder opens them, at a size below the real one, one
// above and the largest the file allows: refused, nothing written, no chunk that holds the index
// or a frame handed out. At the real size, a kind byte the index contradicts is mended. With the
// bytes put back every frame is there.
TEST(FileScanGeometry, TheRealChunkSizeIsFoundPastADamagedKindByte) {
  const uint64_t kind_byte = StoreBuilder::MapEntryOffset(2) + 3;
  for (const OneChunkStore& s : kOneChunkStores) {
    if (s.frames != 0) continue;
    SCOPED_TRACE(s.name);
    platform::MemoryFileSystem fs;
    librecorder_test::Recording recording;
    const auto data = WriteOneChunkStore(fs, s, recording);
    uint8_t kind_was = 0;
    data->ReadBytes(kind_byte, &kind_was, 1);
    ASSERT_EQ(kind_was, store_builder::kData);
    for (const uint64_t size : SizesAround(s.chunk_size * s.chunk_count, s.chunk_size)) {
      for (const uint8_t kind : {kKindFree, kKindIndex, uint8_t{3}, kKindData}) {
        SCOPED_TRACE("header chunk size " + std::to_string(size) + ", kind byte " + std::to_string(kind));
        PutChunkSize(*data, size);
        data->WriteBytes(kind_byte, &kind, 1);
        data->writes.clear();
        {
          File file(0, fs);
          const InitResult opened = OpenAsRecorder(file, size);
          if (size == s.chunk_size) {
            EXPECT_EQ(opened.code, 0);
            EXPECT_EQ(file.GetChunkEntry(2), MapEntry::Make(1, kKindData));
            EXPECT_EQ(data->writes.size(), kind == kKindData ? 0u : 1u) << "the map page, mended";
          } else {
            EXPECT_EQ(opened.code, kInitGeometry);
            EXPECT_TRUE(data->writes.empty()) << data->writes.size() << " writes";
          }
          if (opened.code == 0 && size != s.chunk_size) {
            // Chunks 1 and 2 at the real size: the index and the frames.
            const uint64_t used_from = 4096 + s.chunk_size;
            const uint64_t used_to = 4096 + 3 * s.chunk_size;
            for (uint64_t k = file.PopFreeChunk(); k != 0; k = file.PopFreeChunk()) {
              const uint64_t at = file.ChunkOffset(k);
              EXPECT_FALSE(at < used_to && used_from < at + size) << "chunk " << k << " handed out";
            }
          }
        }
        PutChunkSize(*data, s.chunk_size);
        data->WriteBytes(kind_byte, &kind_was, 1);
        File file(0, fs);
        ASSERT_EQ(file.Init("/s/store", 0, s.chunk_size, kId).code, 0);
        Track track;
        ASSERT_EQ(InitTrack(track, 1, file), 0);
        EXPECT_EQ(librecorder_test::ReadTimes(track, 1, s.payload), recording.Times(1));
      }
    }
  }
}

// The same stores with their chunk size changed and byte 1 of the payload offset of chunk 2's
// first record changed (fc to fd in the store of one frame): nothing in the file confirms any
// chunk size, while the map still shows the data chunk and the index page names it. Opened as a
// recorder opens them, at a size below the real one, one above and the largest the file allows:
// refused, nothing written, so that no recorder records over the index and the frames. The
// record's byte alone, at the real size, cannot be told from that pair and is refused too. With
// the bytes put back every frame is there, whatever a recorder did in between.
TEST(FileScanGeometry, AStoreThatShowsDataUnderAChunkSizeNothingConfirmsIsRefused) {
  for (const OneChunkStore& s : kOneChunkStores) {
    SCOPED_TRACE(s.name);
    platform::MemoryFileSystem fs;
    librecorder_test::Recording recording;
    const auto data = WriteOneChunkStore(fs, s, recording);
    const std::vector<uint8_t> original = data->ToBytes();
    const uint64_t record_byte = 4096 + 2 * s.chunk_size + 1;
    for (const uint64_t size : SizesAround(s.chunk_size * s.chunk_count, s.chunk_size)) {
      SCOPED_TRACE("header chunk size " + std::to_string(size));
      PutChunkSize(*data, size);
      const uint8_t changed = static_cast<uint8_t>(original[record_byte] + 1);
      data->WriteBytes(record_byte, &changed, 1);
      data->writes.clear();
      {
        File file(0, fs);
        const InitResult opened = OpenAsRecorder(file, size);
        EXPECT_EQ(opened.code, kInitGeometry);
        EXPECT_TRUE(data->writes.empty()) << data->writes.size() << " writes";
        if (opened.code == 0) {
          // A recorder that knows track 1 goes on recording it.
          librecorder_test::Recording more;
          (void)librecorder_test::Record(file, {{1, 0, 1000000}}, s.payload, 40, more);
        }
      }
      PutChunkSize(*data, s.chunk_size);
      data->WriteBytes(record_byte, &original[record_byte], 1);
      {
        File file(0, fs);
        Track track;
        const int code = file.Init("/s/store", 0, s.chunk_size, kId).code;
        EXPECT_EQ(code, 0) << "the store put back is refused";
        if (code == 0 && InitTrack(track, 1, file) == 0) {
          // The frames recorded first; then whatever the recorder added where it could.
          std::vector<uint64_t> read = librecorder_test::ReadTimes(track, 1, s.payload);
          read.resize(std::min(read.size(), recording.Times(1).size()));
          EXPECT_EQ(read, recording.Times(1)) << "frames lost";
        }
      }
      if (!data->writes.empty()) data->Assign(original);
    }
  }
}

// Stores the library wrote, where little or nothing confirms the chunk size: each opens as it
// is, nothing written, with every track and frame, and no chunk in use handed out.
TEST(FileScanGeometry, ValidStoresOpenAsTheyAre) {
  constexpr uint64_t kPayload = 1200;
  struct Made {
    StoreBuilder empty;
    std::vector<librecorder_test::ChunkPlan> plan;
    uint64_t count_limit = 0;
    bool delete_all = false;
    uint64_t set_aside = 0;  // free chunks taken before recording, so that the used ones lie high
    std::map<uint32_t, size_t> kept;  // track: its newest chunks that stay (0: all)
  };
  const auto with_index = [](uint64_t chunk_size, uint64_t chunk_count) {
    StoreBuilder b(chunk_size, chunk_count, kId);
    b.SetMapEntry(1, 0, store_builder::kIndex);
    return b;
  };
  const struct {
    const char* name;
    Made made;
  } cases[] = {
      {"new, without an index chunk", {StoreBuilder(C, 16, kId), {}, 0, false, 0, {}}},
      {"empty, 256 KiB chunks", {with_index(C, 16), {}, 0, false, 0, {}}},
      {"empty, 512 KiB chunks", {with_index(2 * C, 16), {}, 0, false, 0, {}}},
      {"empty, 768 KiB chunks", {with_index(3 * C, 12), {}, 0, false, 0, {}}},
      {"empty, 1 MiB chunks", {with_index(4 * C, 8), {}, 0, false, 0, {}}},
      {"empty, 4 MiB chunks", {with_index(16 * C, 3), {}, 0, false, 0, {}}},
      {"one track of one frame", {with_index(C, 16), {{1, 1}}, 0, false, 0, {{1, 0}}}},
      {"a wrapped track",
       {with_index(C, 8), std::vector<librecorder_test::ChunkPlan>(10, {4, 0}), 3, false, 0, {{4, 3}}}},
      {"all tracks deleted", {with_index(C, 16), {{1, 0}, {2, 0}, {1, 0}}, 0, true, 0, {}}},
      {"used chunks high",
       {with_index(C, 64), {{1, 0}, {2, 0}, {3, 0}, {1, 0}}, 0, false, 40, {{1, 0}, {2, 0}, {3, 0}}}},
      {"a track of one chunk after another track's times",
       {with_index(C, 16), {{1, 0}, {2, 0, 1000000}, {1, 0}, {1, 0}}, 0, false, 0, {{1, 0}, {2, 0}}}},
      {"a track of one chunk inside a gap of another track's times",
       {with_index(C, 16), {{1, 0}, {2, 0, 20000}, {1, 0, 1000000}}, 0, false, 0, {{1, 0}, {2, 0}}}},
      {"a track of one chunk overlapping another track's times",
       {with_index(C, 16), {{1, 0}, {2, 0, 2000}, {1, 0}, {1, 0}}, 0, false, 0, {{1, 0}, {2, 0}}}},
      {"two tracks of one chunk each", {with_index(C, 16), {{1, 0}, {2, 0, 1000000}}, 0, false, 0, {{1, 0}, {2, 0}}}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Made& m = c.made;
    platform::MemoryFileSystem fs;
    const auto data = librecorder_test::PutStore(fs, "/s/store", m.empty);
    librecorder_test::Recording recording;
    {
      File file(0, fs);
      ASSERT_EQ(file.Init("/s/store", 0, m.empty.chunk_size(), kId).code, 0);
      for (uint64_t i = 0; i < m.set_aside; ++i) ASSERT_NE(file.PopFreeChunk(), 0u);
      ASSERT_EQ(librecorder_test::Record(file, m.plan, kPayload, 40, recording, m.count_limit), 0);
      if (m.delete_all) {
        for (const uint32_t id : {1u, 2u}) {
          Track track;
          ASSERT_EQ(InitTrack(track, id, file), 0);
          ASSERT_EQ(track.Delete(), 0);
        }
      }
    }
    data->writes.clear();
    File file(0, fs);
    ASSERT_EQ(file.Init("/s/store", 0, 0, 0).code, kInitIdentifierMismatch);
    const InitResult opened = file.Init("/s/store", 0, file.GetChunkSize(), kId);
    ASSERT_EQ(opened.code, 0);
    std::vector<uint32_t> ids;
    for (const auto& [id, keep] : m.kept) ids.push_back(id);
    EXPECT_EQ(opened.track_ids, ids);
    for (const auto& [id, keep] : m.kept) {
      Track track;
      ASSERT_EQ(InitTrack(track, id, file), 0);
      EXPECT_EQ(librecorder_test::ReadTimes(track, id, kPayload), recording.Times(id, keep)) << "track " << id;
    }
    EXPECT_TRUE(data->writes.empty()) << data->writes.size() << " writes";
    const store_builder::StoreReader disk = librecorder_test::ReadStore(*data);
    for (uint64_t k = file.PopFreeChunk(); k != 0; k = file.PopFreeChunk()) {
      EXPECT_EQ(disk.MapEntry(k), MapValue{}) << "chunk " << k << " handed out";
    }
  }
}

TEST(FileScanGeometry, OneFirstRecordEndingElsewhereIsDamageNotGeometry) {
  RecordedStore recorded = TwoTracks();
  // Chunk 3's first block made to end at 2C, a valid chunk size; four others end at C.
  const uint64_t record = recorded.builder().ChunkOffset(3);
  recorded.builder().PutU32(record, static_cast<uint32_t>(C + C - 150));
  Opened o;
  Open(o, recorded.builder());
  EXPECT_EQ(o.result.code, 0);
  EXPECT_EQ(o.result.track_ids, (std::vector<uint32_t>{1, 2}));
}

TEST(FileScanGeometry, PagesNamingChunksPastTheStore) {
  for (const uint64_t pages : {1, 2, 3}) {
    SCOPED_TRACE(pages);
    RecordedStore recorded = TwoTracks();
    // Further tracks whose pages name chunks beyond the map; the two good pages outvote one or
    // two of them, not three.
    for (uint32_t t = 0; t < pages; ++t) recorded.builder().SetIndexPage(1, t, 30 + t, {{0, 40 + t, 5, 6}});
    Opened o;
    Open(o, recorded.builder());
    EXPECT_EQ(o.result.code, pages < 3 ? 0 : kInitGeometry);
    if (pages == 3) {
      EXPECT_TRUE(o.data->writes.empty());
    }
  }
}

// What a chunk the map calls an index chunk must look like.
TEST(FileScanGeometry, AnIndexChunkIsKnownByItsPages) {
  const struct {
    const char* name;
    std::function<void(StoreBuilder&)> damage;
    int code;
  } cases[] = {
      {"one page of frame bytes among free pages",
       [](StoreBuilder& b) { b.PutBytes(b.PageOffset(7, 3), std::vector<uint8_t>(64, 0xAB)); }, 0},
      {"two such pages", [](StoreBuilder& b) {
         b.PutBytes(b.PageOffset(7, 3), std::vector<uint8_t>(64, 0xAB));
         b.PutBytes(b.PageOffset(7, 9), std::vector<uint8_t>(64, 0xAB));
       }, kInitGeometry},
      {"one page whose reserved bytes are not zero", [](StoreBuilder& b) {
         b.PutBytes(b.PageOffset(7, 3), std::vector<uint8_t>(64, 0xAB));
         b.PutU8(b.PageOffset(7, 3) + 4090, 1);
       }, kInitGeometry},
      {"two such pages beside a page of entries", [](StoreBuilder& b) {
         b.PutBytes(b.PageOffset(7, 3), std::vector<uint8_t>(64, 0xAB));
         b.PutBytes(b.PageOffset(7, 9), std::vector<uint8_t>(64, 0xAB));
         b.SetIndexPage(7, 10, 3, {{0, 8, 1, 2}});
       }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedStore recorded = TwoTracks();
    recorded.builder().SetMapEntry(7, 0, store_builder::kIndex);
    c.damage(recorded.builder());
    Opened o;
    Open(o, recorded.builder());
    EXPECT_EQ(o.result.code, c.code);
    if (c.code != 0) {
      EXPECT_TRUE(o.data->writes.empty());
    }
  }
}

// The first pages the opening reads to weigh the chunk size go to the tracks' openings, which
// read the same records; a write to such a page drops it, so that what is read is the disk.
TEST(FileScanGeometry, AFirstPageReadByTheOpeningIsUsedUntilItIsWritten) {
  RecordedStore recorded = TwoTracks();
  Opened o;
  Open(o, recorded.builder());
  ASSERT_EQ(o.result.code, 0);
  const uint64_t read = o.file.GetBytesRead();
  DataChunk oldest({&o.file, 2});
  EXPECT_EQ(oldest.GetFrameCount().count, 30u);
  EXPECT_EQ(o.file.GetBytesRead(), read) << "the records came from the page the opening read";

  // Chunk 4 made to hold one frame: its first page written anew.
  StoreBuilder other(C, 24, kId);
  store_builder::Frame frame;
  frame.time = 77;
  frame.payload.assign(100, 7);
  other.SetDataChunk(4, 1, {frame});
  AlignedBuffer page;
  ASSERT_TRUE(page.Allocate(4096));
  std::memcpy(page.data(), other.pages().at(other.ChunkOffset(4) / 4096).data(), 4096);
  ASSERT_EQ(o.file.Write(o.file.ChunkOffset(4), page.data(), 4096), 0);
  DataChunk newest({&o.file, 4});
  EXPECT_EQ(newest.GetFrameCount().count, 1u);
}

// A chunk of frame records under a kind that is not "data", which no index entry names, is
// neither given out nor loaded as an index chunk; its map entry stays as it is.
TEST(FileScanOwners, UnclaimedFrameRecordsAreHeldBack) {
  for (const uint8_t kind : {1, 3}) {
    SCOPED_TRACE(static_cast<int>(kind));
    RecordedStore recorded = TwoTracks();
    store_builder::Frame frame;
    frame.time = 5;
    frame.payload.assign(100, 1);
    recorded.builder().SetDataChunk(7, 9, {frame});
    recorded.builder().SetMapEntry(7, 9, kind);
    Opened o;
    Open(o, recorded.builder());
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(o.result.track_ids, (std::vector<uint32_t>{1, 2}));
    const StoreStats stats = o.file.GetStats();
    EXPECT_EQ(stats.index_chunks, 1u);
    EXPECT_EQ(stats.free_chunks, 24u - 1 - 1 - 5 - 1);
    for (uint64_t k = 0; k < 24; ++k) EXPECT_NE(o.file.PopFreeChunk(), 7u);
    EXPECT_EQ(librecorder_test::ReadStore(*o.data).MapEntry(7), (MapValue{9, kind}));
    EXPECT_TRUE(o.data->writes.empty());
  }
}

// The map gives chunk 3 to track 9, and the entries of tracks 1 and 9 both name it.
TEST(FileScanOwners, AChunkTwoTracksCouldOwnStaysWithTheMap) {
  const struct {
    const char* name;
    uint32_t map_track;
    bool second_matches;  // track 9's entry matches chunk 3's frames too
    uint32_t owner;
  } cases[] = {
      {"only track 1's entry matches", 9, false, 1},
      {"the map's own track matches too", 9, true, 9},
      {"two tracks match, the map names a third", 5, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedStore recorded = TwoTracks();
    const uint64_t first = 1000 + 30 * 40 + 10000;  // chunk 3's first frame
    const uint64_t last = first + 29 * 40;
    recorded.builder().SetIndexPage(1, 0, 9, {{0, 3, c.second_matches ? first : first + 1, last}});
    recorded.builder().SetMapEntry(3, c.map_track, store_builder::kData);
    Opened o;
    Open(o, recorded.builder());
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(o.file.GetChunkEntry(3), MapEntry::Make(c.owner, kKindData));
    EXPECT_EQ(librecorder_test::ReadStore(*o.data).MapEntry(3), (MapValue{c.owner, 2}));
  }
}

// Three tracks the library wrote, their chunks interleaved and one index entry per frame, so
// that track 1's second page (page 60, the fourth one given out) names the last 30 frames of its
// chunk 5 and all of its chunk 8. One byte of that page's track id changed makes it the only
// page of a track that owns no data chunk; the map, track 1's other pages and chunk 8's place in
// track 1's time all say track 1. The page takes no chunk and names no track; track 1 keeps its
// six chunks and every frame.
TEST(FileScanOwners, APageOfATrackNothingElseKnowsTakesNoChunk) {
  constexpr uint64_t kPayload = 1000;
  platform::MemoryFileSystem fs;
  librecorder_test::Recording recording;
  const auto data = RecordStore(fs, C, 24,
                                {{1, 160}, {2, 60}, {3, 60}, {1, 40}, {2, 60}, {3, 60}, {1, 140}, {2, 60}, {3, 60},
                                 {1, 60}, {2, 60}, {3, 60}, {1, 60}, {1, 60}},
                                kPayload, 5000, recording);
  ASSERT_FALSE(HasFailure());
  const uint64_t page = StoreBuilder(C, 24, kId).PageOffset(1, 60);
  {
    const store_builder::StoreReader disk = librecorder_test::ReadStore(*data);
    ASSERT_EQ(disk.PageTrack(1, 60), 1u);
    ASSERT_EQ(disk.Slot(1, 60, 0).chunk, 5u);
    ASSERT_EQ(disk.Slot(1, 60, 29).chunk, 5u);
    ASSERT_EQ(disk.Slot(1, 60, 30).chunk, 8u);
    ASSERT_EQ(disk.Slot(1, 60, 169).chunk, 8u);
  }
  data->WriteBytes(page + 1, "\x63", 1);  // track 1 becomes track 25345
  const std::vector<uint8_t> damaged = data->ToBytes();
  const std::vector<uint8_t> phantom(damaged.begin() + static_cast<int64_t>(page),
                                     damaged.begin() + static_cast<int64_t>(page + 4096));
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
    File file(0, fs);
    const InitResult opened = file.Init("/s/store", 0, C, kId);
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.track_ids, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(file.GetChunkEntry(8), MapEntry::Make(1, kKindData));
    const std::map<uint32_t, uint64_t> chunks = {{1, 6}, {2, 4}, {3, 4}};
    for (const auto& [id, count] : chunks) {
      Track track;
      ASSERT_EQ(InitTrack(track, id, file), 0);
      EXPECT_EQ(track.GetChunkCount(), count) << "track " << id;
      EXPECT_EQ(librecorder_test::ReadTimes(track, id, kPayload), recording.Times(id)) << "track " << id;
    }
  }
  const store_builder::StoreReader disk = librecorder_test::ReadStore(*data);
  EXPECT_EQ(disk.MapEntry(8), (MapValue{1, store_builder::kData}));
  EXPECT_TRUE(std::equal(phantom.begin(), phantom.end(), disk.bytes().begin() + static_cast<int64_t>(page)))
      << "the page is left as it is";
}

// The other way round: track 2 of one chunk and one page, recorded while track 1 recorded, with
// its chunk's map entry naming track 1 (one byte). Its frames overlap track 1's entries, so the
// page is no stray: the chunk goes back to track 2.
TEST(FileScanOwners, AChunkWhoseFramesOverlapTheMapsTrackGoesToItsPage) {
  RecordedStore recorded(C, 24, kId, 1, {{1, {2, 3, 4}, 30, 1000, false}, {2, {5}, 30, 1500, false}});
  recorded.builder().PutU8(StoreBuilder::MapEntryOffset(5), 1);
  Opened o;
  Open(o, recorded.builder());
  ASSERT_EQ(o.result.code, 0);
  EXPECT_EQ(o.result.track_ids, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(librecorder_test::ReadStore(*o.data).MapEntry(5), (MapValue{2, store_builder::kData})) << "mended";
}

// Tracks the library wrote, some of them in one data chunk only, and a byte changed: the map
// entry of such a chunk, or its page's track id, naming another track (or the entry's kind). A
// track of one chunk with a damaged map entry looks just like a page whose track id was damaged.
// Where nothing else in the store decides, the opening takes no side: both tracks are reported,
// the chunk is listed under both and indexed by neither, and not a byte is written, by the
// opening, by the tracks' openings, nor by a recorder that opens the track the damage hides and
// records. Where a page of one of the tracks covers the chunk's time, the chunk is not that
// track's, whichever byte was changed; a kind byte is mended. With the bytes put back every frame
// is read under its own track.
TEST(FileScanOwners, AChunkTheMapAndAPageGiveToTwoTracksWithNothingToDecideIsNeithers) {
  using librecorder_test::ChunkPlan;
  constexpr uint64_t kPayload = 1500;  // 172 frames fill a chunk
  constexpr uint64_t kStep = 40;
  constexpr uint64_t kLater = 1000000;   // after the other track's frames
  constexpr uint64_t kGap = 20000;       // between track 1's first chunk and kLater
  constexpr uint64_t kRecorder = 5000000;  // a recorder's frames, after everything
  enum What { kMapTrack, kPageTrack, kMapKind };
  struct Change {
    What what;
    uint64_t chunk;  // the data chunk whose map entry or page is changed
    uint8_t value;
  };
  // Track 1 in chunks 2, 4 and 5, track 2 (a camera added later) in chunk 3.
  const std::vector<ChunkPlan> added_later = {{1, 0}, {2, 0, kLater}, {1, 0}, {1, 0}};
  const std::vector<ChunkPlan> one_each = {{1, 0}, {2, 0, kLater}};
  const std::vector<ChunkPlan> in_a_gap = {{1, 0}, {2, 0, kGap}, {1, 0, kLater}};
  const std::vector<ChunkPlan> overlapping = {{1, 0}, {2, 0, 2000}, {1, 0}, {1, 0}};
  const struct {
    const char* name;
    std::vector<ChunkPlan> plan;
    std::vector<Change> changes;
    std::vector<uint64_t> disputed;
  } cases[] = {
      {"track 2's one chunk after track 1's, its map entry names track 1 (byte 4108)", added_later,
       {{kMapTrack, 3, 1}}, {3}},
      {"track 2's one chunk after track 1's, its page names track 1", added_later, {{kPageTrack, 3, 1}}, {3}},
      {"track 2's one chunk after track 1's, its map entry names a track nothing else knows", added_later,
       {{kMapTrack, 3, 9}}, {3}},
      {"track 2's one chunk after track 1's, its kind byte reads free", added_later, {{kMapKind, 3, kKindFree}}, {}},
      {"one chunk each, track 1's map entry names track 2", one_each, {{kMapTrack, 2, 2}}, {2}},
      {"one chunk each, track 2's map entry names track 1", one_each, {{kMapTrack, 3, 1}}, {3}},
      {"one chunk each, track 1's page names track 2", one_each, {{kPageTrack, 2, 2}}, {2}},
      {"one chunk each, track 1's kind byte unknown", one_each, {{kMapKind, 2, 3}}, {}},
      {"track 2's one chunk before track 1's, its map entry names track 1",
       {{1, 0, kLater}, {2, 0}, {1, 0}, {1, 0}}, {{kMapTrack, 3, 1}}, {3}},
      {"track 1 of one chunk after track 2's, its map entry names track 2",
       {{2, 0}, {1, 0, kLater}, {2, 0}, {2, 0}}, {{kMapTrack, 3, 2}}, {3}},
      {"two tracks of one chunk each after track 1's, both map entries name track 1",
       {{1, 0}, {1, 0}, {2, 0, kLater}, {3, 0, 2 * kLater}}, {{kMapTrack, 4, 1}, {kMapTrack, 5, 1}}, {4, 5}},
      {"track 2's one chunk inside a gap of track 1's page, its map entry names track 1", in_a_gap,
       {{kMapTrack, 3, 1}}, {}},
      {"track 2's one chunk inside a gap of track 1's page, its page names track 1", in_a_gap,
       {{kPageTrack, 3, 1}}, {}},
      {"track 2's one chunk overlapping track 1's times, its map entry names track 1", overlapping,
       {{kMapTrack, 3, 1}}, {}},
      {"track 2's one chunk overlapping track 1's times, its page names track 1", overlapping,
       {{kPageTrack, 3, 1}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem fs;
    librecorder_test::Recording recording;
    const auto data = RecordStore(fs, C, 48, c.plan, kPayload, kStep, recording);
    ASSERT_FALSE(HasFailure());
    const std::vector<uint8_t> original = data->ToBytes();
    const store_builder::StoreReader recorded(original);
    // The plan's chunks are 2, 3, ... in order.
    const auto owner_of = [&](uint64_t chunk) { return recording.chunks[chunk - 2].first; };
    std::set<uint32_t> ids;
    for (const auto& [id, times] : recording.chunks) ids.insert(id);
    // What the tracks hold while the bytes are changed: every frame but those of chunks in
    // dispute.
    const auto times_without_disputed = [&](uint32_t id) {
      std::vector<uint64_t> all;
      for (size_t i = 0; i < recording.chunks.size(); ++i) {
        const bool disputed = std::count(c.disputed.begin(), c.disputed.end(), 2 + i) != 0;
        if (recording.chunks[i].first == id && !disputed) {
          all.insert(all.end(), recording.chunks[i].second.begin(), recording.chunks[i].second.end());
        }
      }
      return all;
    };
    // The page that names the chunk (the only page of a track of one chunk).
    const auto page_of = [&](uint64_t chunk) -> uint64_t {
      for (uint64_t p = 0; p < C / 4096; ++p) {
        if (recorded.PageTrack(1, p) != 0 && recorded.Slot(1, p, 0).chunk == chunk) return recorded.PageOffset(1, p);
      }
      ADD_FAILURE() << "no page names chunk " << chunk;
      return 0;
    };
    std::vector<uint64_t> changed;  // the offsets of the changed bytes
    std::map<uint64_t, std::set<uint32_t>> claimants;  // by disputed chunk
    for (const Change& change : c.changes) {
      const uint64_t at = change.what == kPageTrack  ? page_of(change.chunk)
                          : change.what == kMapTrack ? StoreBuilder::MapEntryOffset(change.chunk)
                                                     : StoreBuilder::MapEntryOffset(change.chunk) + 3;
      data->WriteBytes(at, &change.value, 1);
      changed.push_back(at);
      if (change.what != kMapKind) claimants[change.chunk] = {owner_of(change.chunk), change.value};
    }
    data->writes.clear();
    const bool all_disputed = c.disputed.size() == c.changes.size();

    std::set<uint32_t> hidden;  // tracks that own a chunk in dispute
    {
      File file(0, fs);
      const InitResult opened = file.Init("/s/store", 0, C, kId);
      ASSERT_EQ(opened.code, 0);
      std::set<uint32_t> reported = ids;
      for (const uint64_t d : c.disputed) reported.insert(claimants[d].begin(), claimants[d].end());
      EXPECT_EQ(opened.track_ids, std::vector<uint32_t>(reported.begin(), reported.end()));
      for (const uint64_t d : c.disputed) {
        EXPECT_TRUE(file.IsInDispute(d)) << "chunk " << d;
        for (const uint32_t id : claimants[d]) {
          const std::vector<uint64_t> listed = file.GetDataChunks(id);
          EXPECT_TRUE(std::count(listed.begin(), listed.end(), d) != 0) << "chunk " << d << " under track " << id;
        }
        hidden.insert(owner_of(d));
      }
      for (const Change& change : c.changes) {
        if (std::count(c.disputed.begin(), c.disputed.end(), change.chunk) != 0) continue;
        EXPECT_EQ(file.GetChunkEntry(change.chunk), MapEntry::Make(owner_of(change.chunk), kKindData))
            << "chunk " << change.chunk;
      }
      for (const uint32_t id : reported) {
        Track track;
        ASSERT_EQ(InitTrack(track, id, file), 0);
        for (const DataChunk& chunk : track.GetDataChunks()) {
          EXPECT_FALSE(file.IsInDispute(chunk.GetWhere().chunk)) << "track " << id << " took a chunk in dispute";
        }
        EXPECT_EQ(librecorder_test::ReadTimes(track, id, kPayload), times_without_disputed(id)) << "track " << id;
      }
      if (all_disputed) {
        EXPECT_TRUE(data->writes.empty()) << data->writes.size() << " writes";
      }
      // A recorder whose configuration knows a hidden track opens it and records.
      std::vector<ChunkPlan> more;
      for (const uint32_t id : hidden) more.push_back({id, 0, kRecorder});
      ASSERT_EQ(librecorder_test::Record(file, more, kPayload, kStep, recording), 0);
    }
    for (const uint64_t at : changed) data->WriteBytes(at, &original[at], 1);
    if (all_disputed) {
      // The pages of the chunks in dispute are as they were.
      const std::vector<uint8_t> now = data->ToBytes();
      for (const uint64_t d : c.disputed) {
        const uint64_t page = page_of(d);
        EXPECT_TRUE(std::equal(original.begin() + static_cast<int64_t>(page),
                               original.begin() + static_cast<int64_t>(page + 4096),
                               now.begin() + static_cast<int64_t>(page)))
            << "the page that names chunk " << d << " was written";
      }
    }
    File file(0, fs);
    const InitResult opened = file.Init("/s/store", 0, C, kId);
    ASSERT_EQ(opened.code, 0);
    EXPECT_EQ(opened.track_ids, std::vector<uint32_t>(ids.begin(), ids.end()));
    for (const uint32_t id : ids) {
      Track track;
      ASSERT_EQ(InitTrack(track, id, file), 0);
      EXPECT_EQ(librecorder_test::ReadTimes(track, id, kPayload), recording.Times(id)) << "track " << id;
    }
  }
}

// A chunk in dispute (track 2's only chunk, its map entry naming track 1) and the page that claims
// it outlast the deletion of either track: deleting one of them is no word on whose the chunk is.
// With the byte put back, track 2 reads every frame.
TEST(FileScanOwners, DeletingATrackLeavesAChunkInDisputeAndItsPage) {
  constexpr uint64_t kPayload = 1500;
  for (const uint32_t deleted : {1u, 2u}) {
    SCOPED_TRACE("track " + std::to_string(deleted) + " deleted");
    platform::MemoryFileSystem fs;
    librecorder_test::Recording recording;
    const auto data = RecordStore(fs, C, 24, {{1, 0}, {2, 0, 1000000}, {1, 0}}, kPayload, 40, recording);
    ASSERT_FALSE(HasFailure());
    const std::vector<uint8_t> original = data->ToBytes();
    const uint64_t entry = StoreBuilder::MapEntryOffset(3);
    data->WriteBytes(entry, "\x01", 1);
    {
      File file(0, fs);
      ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
      ASSERT_TRUE(file.IsInDispute(3));
      Track track;
      ASSERT_EQ(InitTrack(track, deleted, file), 0);
      ASSERT_EQ(track.Delete(), 0);
      for (uint64_t k = file.PopFreeChunk(); k != 0; k = file.PopFreeChunk()) EXPECT_NE(k, 3u) << "handed out";
    }
    data->WriteBytes(entry, &original[entry], 1);
    File file(0, fs);
    ASSERT_EQ(file.Init("/s/store", 0, C, kId).code, 0);
    Track track;
    ASSERT_EQ(InitTrack(track, 2, file), 0);
    EXPECT_EQ(librecorder_test::ReadTimes(track, 2, kPayload), recording.Times(2));
  }
}

// An index chunk named free is looked for only where data chunks that no page names show it
// lost; a crash leaves at most one such chunk per track, which the track indexes again itself.
TEST(FileScanOwners, FreeChunksAreReadOnlyWhenAnIndexIsMissing) {
  const struct {
    const char* name;
    std::function<void(StoreBuilder&)> change;
    bool looked;
  } cases[] = {
      {"one chunk a track's pages do not name yet", [](StoreBuilder& b) { b.SetMapEntry(7, 1, store_builder::kData); },
       false},
      {"two such chunks", [](StoreBuilder& b) {
         b.SetMapEntry(7, 1, store_builder::kData);
         b.SetMapEntry(8, 1, store_builder::kData);
       }, true},
      {"one chunk of a track without pages", [](StoreBuilder& b) { b.SetMapEntry(7, 3, store_builder::kData); }, true},
      {"one such chunk and no free index page", [](StoreBuilder& b) {
         b.SetMapEntry(7, 1, store_builder::kData);
         for (uint64_t p = 0; p < 62; ++p) b.SetIndexPage(1, p, 9, {});  // stale pages
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedStore recorded = TwoTracks();
    c.change(recorded.builder());
    Opened o;
    Open(o, recorded.builder());
    ASSERT_EQ(o.result.code, 0);
    const uint64_t data_chunks = o.file.GetStats().data_chunks;
    // The map, the index chunk, the first record page of each data chunk, and when an index
    // chunk is looked for, the first and last page of each free chunk and of each data chunk
    // that no page names (the five recorded chunks are named; the others hold no record).
    const uint64_t looked = c.looked ? 2 * 4096 * (o.file.GetStats().free_chunks + data_chunks - 5) : 0;
    EXPECT_EQ(o.file.GetBytesRead(), 4096 + C + data_chunks * 4096 + looked);
  }
  {
    RecordedStore recorded = TwoTracks(24, 8);  // the index chunk above the data chunks
    recorded.builder().SetMapEntry(8, 0, store_builder::kFree);
    Opened o;
    Open(o, recorded.builder());
    ASSERT_EQ(o.result.code, 0);
    EXPECT_EQ(o.file.GetStats().index_chunks, 1u);
    EXPECT_EQ(o.result.track_ids, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(librecorder_test::ReadStore(*o.data).MapEntry(8), (MapValue{0, 1})) << "mended";
    // The map, the first record page of each data chunk (twice: for the geometry, and as a
    // chunk that no page names, whose first record shows it is one), two pages of each of the
    // 18 free chunks, and the index chunk whole.
    EXPECT_EQ(o.file.GetBytesRead(), 4096 + 2 * 5 * 4096 + 18 * 2 * 4096 + C);
    EXPECT_EQ(o.data->writes.size(), 1u) << "one map page";
  }
}

// The index chunk's map entry reads "data": of track 0 (its kind byte changed), or of a track
// that has no frames anywhere (its track id bytes too). Its pages name every data chunk, so it
// is an index chunk again at the first opening; read as data chunk without frames, it would be
// freed and found only by the next opening, or never.
TEST(FileScanOwners, AnIndexChunkTheMapCallsDataIsKnownByItsPages) {
  for (const uint32_t track : {0u, 0x450100u}) {
    SCOPED_TRACE(track);
    RecordedStore recorded = TwoTracks();
    recorded.builder().SetMapEntry(1, track, store_builder::kData);
    Opened o;
    Open(o, recorded.builder());
    ASSERT_EQ(o.result.code, 0);
    ASSERT_EQ(o.result.track_ids, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(o.file.GetStats().index_chunks, 1u);
    const std::vector<std::vector<uint64_t>> chunks = {{2, 3, 4}, {5, 6}};
    for (const uint32_t id : o.result.track_ids) {
      Track opened;
      ASSERT_EQ(InitTrack(opened, id, o.file), 0);
      EXPECT_EQ(opened.GetChunkCount(), chunks[id - 1].size());
    }
    EXPECT_EQ(librecorder_test::ReadStore(*o.data).MapEntry(1), (MapValue{track, store_builder::kIndex}));
    EXPECT_EQ(o.data->writes.size(), 1u) << "one map page";
    o.file.Close();
    File again(0, o.fs);
    ASSERT_EQ(again.Init("/s/store", 0, C, kId).code, 0);
    for (const uint32_t id : {1u, 2u}) {
      Track opened;
      ASSERT_EQ(InitTrack(opened, id, again), 0);
    }
    EXPECT_EQ(o.data->writes.size(), 1u) << "nothing left to repair";
  }
}

}  // namespace
}  // namespace librecorder
