// The inspector and the store library on stores damaged as a crash cannot damage them: one
// changed byte, a page torn in half. For each damage: the inspector's exit code, that opening
// changed no byte outside the damaged area (map entries the index proves come back as they
// were), and that every frame outside the damage is still read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"
#include "librecorder/written_store.h"
#include "support/store_builder/recorded_store.h"
#include "support/store_builder/store_builder.h"
#include "support/store_builder/store_reader.h"
#include "support/temp_dir/temp_dir.h"
#include "tests/chunkscope/program_run.h"

namespace chunkscope {
namespace {

using store_builder::RecordedFrame;
using store_builder::RecordedStore;
using store_builder::StoreBuilder;
using store_builder::StoreReader;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 20260101;
constexpr uint64_t kIndexChunk = 1;

// Three tracks of three chunks each; track 2 has 100 frames a chunk (with CRCs), so that a record
// page torn in half is torn inside a record (record 85 straddles byte 2048).
RecordedStore Recorded() {
  return RecordedStore(C, 24, kId, kIndexChunk,
                       {{1, {2, 3, 4}, 40, 1000000, false},
                        {2, {5, 6, 7}, 100, 1000000, true},
                        {7, {8, 9, 10}, 40, 5000000, false}});
}

struct ReadFrame {
  uint32_t track = 0;
  uint64_t time = 0;
  std::vector<uint8_t> payload;
  friend bool operator==(const ReadFrame&, const ReadFrame&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReadFrame& f) {
  return out << "{track " << f.track << ", time " << f.time << ", " << f.payload.size() << " bytes}";
}

// Opens the store and every track in it, and reads each track with one cursor from its start to
// its end, and then back again; the frames read forwards.
std::vector<ReadFrame> ReadEverything(const std::filesystem::path& path) {
  std::vector<ReadFrame> frames;
  librecorder::File file(0);
  const librecorder::InitResult opened = file.Init(path, 0, C, kId);
  EXPECT_EQ(opened.code, 0);
  for (const uint32_t id : opened.track_ids) {
    librecorder::Track track;
    EXPECT_EQ(track.Init(id, false, 0, 0, utility::PrivateKey(), false, librecorder::AesKey{}, {&file}, nullptr, nullptr,
                         nullptr),
              0);
    const librecorder::CursorResult cursor = track.OpenCursor(track.GetStart().time);
    if (cursor.code != 0) {
      ADD_FAILURE() << "no cursor on track " << id;
      continue;
    }
    std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
    std::vector<ReadFrame> forward;
    uint64_t n = 0;
    for (;; ++n) {
      const librecorder::FrameResult r = track.ReadFrame(cursor.cursor, n);
      EXPECT_EQ(r.code, 0) << "track " << id << ", frame " << n;
      if (r.code != 0 || r.view.size < 0) break;
      if (r.view.crc_present) {
        EXPECT_TRUE(r.view.VerifyCrc()) << "track " << id << ", frame " << n;
      }
      forward.push_back({id, r.view.time, std::vector<uint8_t>(r.view.data, r.view.data + r.view.size)});
    }
    std::vector<ReadFrame> backward;
    while (n-- > 0) {
      const librecorder::FrameResult r = track.ReadFrame(cursor.cursor, n);
      if (r.code != 0 || r.view.size < 0) break;
      const std::vector<uint8_t> payload(r.view.data, r.view.data + r.view.size);
      backward.insert(backward.begin(), {id, r.view.time, payload});
    }
    EXPECT_EQ(backward, forward) << "track " << id << " read backwards";
    frames.insert(frames.end(), forward.begin(), forward.end());
    track.CloseCursor(cursor.cursor);
  }
  return frames;
}

// What opening may do to the disk.
enum class Disk {
  kUntouched,  // nothing written at all
  kRestored,   // the damaged bytes put back as they were, nothing else written
};

struct Damage {
  std::string name;
  std::function<void(StoreBuilder&)> apply;
  // The damaged bytes: [offset, offset + length) of each.
  std::vector<std::pair<uint64_t, uint64_t>> areas;
  int exit_code = 0;
  std::string failure;  // the inspector's output when it fails
  Disk disk = Disk::kUntouched;
  // Frames not read: from record `from` of chunk `chunk` on, where the records end at the damage.
  std::vector<std::pair<uint64_t, uint64_t>> lost = {};
  // The damaged record itself, which may be read with its damaged fields.
  std::optional<std::pair<uint64_t, uint64_t>> damaged_record = std::nullopt;
  // The header: its frames are read once the byte is put back.
  bool read_after_repair = false;
};

Damage OneByte(const char* name, uint64_t offset, uint8_t value) {
  Damage d;
  d.name = name;
  d.apply = [=](StoreBuilder& b) { b.PutU8(offset, value); };
  d.areas = {{offset, 1}};
  return d;
}

// Several bytes changed at once.
Damage Bytes(std::string name, std::vector<std::pair<uint64_t, uint8_t>> changes) {
  Damage d;
  d.name = name;
  d.apply = [=](StoreBuilder& b) {
    for (const auto& [offset, value] : changes) b.PutU8(offset, value);
  };
  for (const auto& change : changes) d.areas.emplace_back(change.first, 1);
  return d;
}

// The second half of a page holds what was there before the page was written: nothing.
Damage TornSecondHalf(const char* name, uint64_t page) {
  Damage d;
  d.name = name;
  d.apply = [=](StoreBuilder& b) { b.PutBytes(page + 2048, std::vector<uint8_t>(2048, 0)); };
  d.areas = {{page + 2048, 2048}};
  return d;
}

Damage TornFirstHalf(const char* name, uint64_t page) {
  Damage d;
  d.name = name;
  d.apply = [=](StoreBuilder& b) { b.PutBytes(page, std::vector<uint8_t>(2048, 0)); };
  d.areas = {{page, 2048}};
  return d;
}

uint64_t RecordField(uint64_t chunk, uint64_t record, uint64_t field) {
  return 4096 + chunk * C + 24 * record + field;
}

// Runs each damage: the inspector on the damaged store, what it left on disk, then the library
// reading every track.
void RunTable(const std::vector<Damage>& table) {
  const RecordedStore recorded = Recorded();
  const std::vector<uint8_t> original = recorded.builder().ToBytes();
  std::string clean_report;
  {
    test_support::TempDir dir;
    recorded.builder().WriteTo(dir / "store");
    const Outcome clean = RunInspector("--path " + Quoted(dir / "store"));
    ASSERT_EQ(clean.exit_code, 0) << clean.out;
    clean_report = clean.out;
  }
  for (const Damage& d : table) {
    SCOPED_TRACE(d.name);
    test_support::TempDir dir;
    const std::filesystem::path path = dir / "store";
    StoreBuilder builder = recorded.builder();
    d.apply(builder);
    const std::vector<uint8_t> damaged = builder.ToBytes();
    ASSERT_NE(damaged, original) << "the damage changes the store";
    builder.WriteTo(path);

    const Outcome outcome = RunInspector("--path " + Quoted(path));
    EXPECT_EQ(outcome.exit_code, d.exit_code) << outcome.out;
    if (d.exit_code != 0) {
      EXPECT_EQ(outcome.out, d.failure);
    } else {
      EXPECT_EQ(outcome.out.find("Track: 0\n"), std::string::npos) << outcome.out;
      if (d.disk == Disk::kRestored) {
        EXPECT_EQ(outcome.out, clean_report);
      }
    }
    std::vector<uint8_t> expected_disk = damaged;
    if (d.disk == Disk::kRestored) {
      for (const auto& [at, length] : d.areas) {
        std::copy(original.begin() + at, original.begin() + at + length, expected_disk.begin() + at);
      }
    }
    const auto check_disk = [&](const char* after) {
      const StoreReader disk(path);
      const std::vector<uint8_t>& now = disk.bytes();
      ASSERT_EQ(now.size(), expected_disk.size());
      if (now == expected_disk) return;  // a memcmp; the walk below only to name the byte
      const auto [at, _] = std::mismatch(now.begin(), now.end(), expected_disk.begin());
      ADD_FAILURE() << "byte " << (at - now.begin()) << " changed by " << after;
    };
    check_disk("the inspector");

    if (d.read_after_repair) {
      // The damaged bytes put back: everything is still there.
      std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      for (const auto& [at, length] : d.areas) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(original.data() + at), static_cast<std::streamsize>(length));
      }
    }
    std::vector<ReadFrame> expected;
    std::optional<ReadFrame> tolerated;
    for (const RecordedFrame& f : recorded.frames()) {
      const ReadFrame frame{f.track, f.time, f.payload};
      if (d.damaged_record && *d.damaged_record == std::make_pair(f.chunk, f.index)) {
        tolerated = frame;
        continue;
      }
      const bool lost = std::any_of(d.lost.begin(), d.lost.end(),
                                    [&](const auto& l) { return l.first == f.chunk && f.index >= l.second; });
      if (!lost) expected.push_back(frame);
    }
    std::vector<ReadFrame> read = ReadEverything(path);
    if (d.damaged_record) {
      // The damaged record may be read, as it was or with its damaged time or bytes; once.
      size_t others = 0;
      std::erase_if(read, [&](const ReadFrame& f) {
        const bool known = std::find(expected.begin(), expected.end(), f) != expected.end();
        if (!known) ++others;
        return !known;
      });
      EXPECT_LE(others, 1u);
    }
    EXPECT_EQ(read, expected);
    if (!d.read_after_repair) check_disk("the library's reading");
  }
}

// A new store of 48 chunks with its index chunk in chunk 1, on disk, and the plan recorded into
// it by the library.
void RecordStore(const std::filesystem::path& path, const std::vector<librecorder_test::ChunkPlan>& plan,
                 uint64_t payload) {
  StoreBuilder b(C, 48, kId);
  b.SetMapEntry(kIndexChunk, 0, store_builder::kIndex);
  b.WriteTo(path);
  librecorder::File file(0);
  ASSERT_EQ(file.Init(path, 0, C, kId).code, 0);
  librecorder_test::Recording recording;
  ASSERT_EQ(librecorder_test::Record(file, plan, payload, 40, recording), 0);
}

uint64_t MapKind(uint64_t chunk) { return StoreBuilder::MapEntryOffset(chunk) + 3; }
uint64_t PageOf(uint64_t chunk, uint64_t page = 0) { return 4096 + chunk * C + page * 4096; }

Damage Fails(Damage d, int exit_code, std::string failure) {
  d.exit_code = exit_code;
  d.failure = std::move(failure);
  d.read_after_repair = true;
  return d;
}

Damage Restored(Damage d) {
  d.disk = Disk::kRestored;
  return d;
}

Damage Losing(Damage d, std::vector<std::pair<uint64_t, uint64_t>> lost,
              std::optional<std::pair<uint64_t, uint64_t>> damaged_record = std::nullopt) {
  d.lost = std::move(lost);
  d.damaged_record = damaged_record;
  return d;
}

// A changed chunk size in the header is refused before anything is written; a data chunk whose
// map kind reads "index" keeps its records and gets its map entry back.
TEST(StoreDamageTest, OpeningChecksTheGeometryBeforeItRepairs) {
  const std::string refused = "File::Init failed: " + std::to_string(librecorder::kInitGeometry) + "\n";
  RunTable({
      Fails(OneByte("chunk size twice as large", 14, 0x08), 3, refused),
      Fails(OneByte("chunk size three times as large", 14, 0x0C), 3, refused),
      Fails(OneByte("chunk size four times as large", 14, 0x10), 3, refused),
      Fails(OneByte("chunk size six times as large", 14, 0x18), 3, refused),
      Fails(OneByte("chunk size eight times as large", 14, 0x20), 3, refused),
      Fails(OneByte("chunk size that leaves fewer than three chunks", 14, 0x30), 3, "File::Init failed: 11\n"),
      Restored(OneByte("oldest data chunk of track 1 named an index chunk", MapKind(2), 1)),
      Restored(OneByte("middle data chunk of track 2 named an index chunk", MapKind(6), 1)),
      Restored(OneByte("newest data chunk of track 7 named an index chunk", MapKind(10), 1)),
  });
}

// The chunk size changed together with the index chunk's kind byte (free): no index page is
// left to speak for or against the header's size, and the data chunks the map still shows at
// the larger sizes read as zeros. Nothing at the header's size confirms it while the chunk
// starts of the real size hold first records: refused, nothing written. One row per size the
// file's length fits.
TEST(StoreDamageTest, AChunkSizeNothingConfirmsIsRefused) {
  const std::string refused = "File::Init failed: " + std::to_string(librecorder::kInitGeometry) + "\n";
  std::vector<Damage> table;
  for (const uint8_t times : {2, 3, 4, 6, 8}) {
    const std::string name = "chunk size " + std::to_string(times) + " times as large, index chunk named free";
    table.push_back(Fails(Bytes(name, {{14, static_cast<uint8_t>(4 * times)}, {MapKind(kIndexChunk), 0}}), 3, refused));
  }
  RunTable(table);
}

// The same pair of bytes in the store the sample tool writes (its own frames: CRCs, signatures,
// encryption): refused with 16 at every size the file fits, not a byte written.
TEST(StoreDamageTest, TheSampleStoreWithItsChunkSizeAndIndexKindChanged) {
  test_support::TempDir dir;
  const std::filesystem::path path = dir / "sample.store";
  ASSERT_EQ(std::system(("'" SAMPLE_STORE_BINARY "' " + Quoted(path) + " > /dev/null").c_str()), 0);
  const std::vector<uint8_t> original = StoreReader(path).bytes();
  ASSERT_EQ(original[14], 0x04) << "chunks of 256 KiB";
  ASSERT_EQ(original[MapKind(kIndexChunk)], 1) << "chunk 1 is the index chunk";
  for (const uint8_t times : {2, 3, 4, 6, 8}) {
    SCOPED_TRACE(std::to_string(times) + " times the chunk size");
    std::vector<uint8_t> damaged = original;
    damaged[14] = static_cast<uint8_t>(4 * times);
    damaged[MapKind(kIndexChunk)] = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    const Outcome outcome = RunInspector("--path " + Quoted(path));
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.out, "File::Init failed: " + std::to_string(librecorder::kInitGeometry) + "\n");
    EXPECT_TRUE(StoreReader(path).bytes() == damaged) << "the inspector wrote";
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
  EXPECT_EQ(RunInspector("--path " + Quoted(path)).exit_code, 0) << "the bytes put back";
}

// A store the library wrote, one frame of track 1 in chunk 2 of 48, with the header's chunk size
// doubled (byte 14 from 04 to 08): at that size the index chunk's place holds chunk 2's record
// page, which reads as a page of a track that does not exist. The inspector writes nothing:
// with chunk 2's kind byte changed too, the real size is still known by the index page that
// names chunk 2; and where nothing names the frame yet (a crash before its map entry and index
// page were written), nothing confirms any size.
TEST(StoreDamageTest, ADoubledChunkSizeOverAStoreOfOneFrame) {
  constexpr uint64_t kPayload = 1017;
  const uint64_t kind_byte = MapKind(2);
  test_support::TempDir dir;
  const std::filesystem::path path = dir / "store";
  RecordStore(path, {{1, 1}}, kPayload);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint8_t> original = StoreReader(path).bytes();
  ASSERT_EQ(original[kind_byte], store_builder::kData);
  const uint64_t page = PageOf(kIndexChunk, C / 4096 - 1);  // the first page given out
  ASSERT_EQ(StoreReader(path).PageTrack(kIndexChunk, C / 4096 - 1), 1u);
  const auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int exit_code;
  } cases[] = {
      {"chunk 2's kind byte from 02 to 00", [&](std::vector<uint8_t>& b) { b[kind_byte] = 0; }, 3},
      {"neither chunk 2's map entry nor its index page written yet", [&](std::vector<uint8_t>& b) {
         std::fill_n(b.begin() + static_cast<int64_t>(StoreBuilder::MapEntryOffset(2)), 4, 0);
         std::fill_n(b.begin() + static_cast<int64_t>(page), 4096, 0);
       }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = original;
    c.damage(damaged);
    damaged[14] = 0x08;
    write(damaged);
    const Outcome outcome = RunInspector("--path " + Quoted(path));
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.out;
    EXPECT_TRUE(StoreReader(path).bytes() == damaged) << "the inspector wrote";
  }
  write(original);
  EXPECT_EQ(RunInspector("--path " + Quoted(path)).exit_code, 0);
  librecorder::File file(0);
  ASSERT_EQ(file.Init(path, 0, C, kId).code, 0);
  librecorder::Track track;
  ASSERT_EQ(librecorder_test::InitTrack(track, 1, file), 0);
  EXPECT_EQ(librecorder_test::ReadTimes(track, 1, kPayload), std::vector<uint64_t>{40});
}

// Stores the library wrote with a track of one data chunk, and the byte of that chunk's map
// entry that names its track changed to the other track: track 1 in chunks 2, 4 and 5 and track 2
// (a camera added later) in chunk 3, its frames after track 1's, with byte 4108 from 02 to 01;
// and one chunk per track, with byte 4104 from 01 to 02. Nothing else in the store says whose the
// chunk is: the inspector reports both tracks, the chunk as listed under both, and writes
// nothing; with the byte put back, its report and the store are as before.
TEST(StoreDamageTest, AChunkTheMapAndAPageGiveToTwoTracksIsListedUnderBoth) {
  const struct {
    const char* name;
    std::vector<librecorder_test::ChunkPlan> plan;
    uint64_t offset;
    uint8_t value;
    std::string duplicate;
  } cases[] = {
      {"track 2's only chunk given to track 1", {{1, 0}, {2, 0, 1000000}, {1, 0}, {1, 0}}, 4108, 1,
       "CORRUPTION DUPLICATE CHUNK FOUND: 2 3\n"},
      {"track 1's only chunk given to track 2", {{1, 0}, {2, 0, 1000000}}, 4104, 2,
       "CORRUPTION DUPLICATE CHUNK FOUND: 2 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::filesystem::path path = dir / "store";
    RecordStore(path, c.plan, 1500);
    ASSERT_FALSE(HasFatalFailure());
    const Outcome clean = RunInspector("--path " + Quoted(path));
    ASSERT_EQ(clean.exit_code, 0);
    const std::vector<uint8_t> original = StoreReader(path).bytes();
    std::vector<uint8_t> damaged = original;
    damaged[c.offset] = c.value;
    const auto write = [&](const std::vector<uint8_t>& bytes) {
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(damaged);
    const Outcome outcome = RunInspector("--path " + Quoted(path));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("Track: 1\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Track: 2\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(c.duplicate), std::string::npos) << outcome.out;
    EXPECT_TRUE(StoreReader(path).bytes() == damaged) << "the inspector wrote";
    write(original);
    const Outcome again = RunInspector("--path " + Quoted(path));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out, clean.out);
    EXPECT_TRUE(StoreReader(path).bytes() == original) << "the inspector wrote";
  }
}

// A damaged record ends its chunk's records: the frames before it stay the track's, and the
// trims at either end cut there instead of failing the track. Nothing is written.
TEST(StoreDamageTest, ADamagedRecordEndsItsChunk) {
  RunTable({
      Losing(OneByte("oldest chunk, first record's offset past the chunk", RecordField(2, 0, 2), 0x07), {{2, 0}}),
      Losing(OneByte("oldest chunk, a record's time before the one before it", RecordField(2, 5, 10), 0x00), {{2, 5}}),
      Losing(OneByte("oldest chunk, a record's time after the next one's", RecordField(2, 5, 9), 0xFF), {{2, 6}},
             {{2, 5}}),
      Losing(OneByte("oldest chunk, last record's size over the block before", RecordField(2, 39, 5), 0x40), {{2, 39}}),
      Losing(OneByte("middle chunk, a record's flags add a signature", RecordField(3, 12, 16), 0x04), {{3, 12}}),
      Losing(OneByte("newest chunk, first record's offset past the chunk", RecordField(10, 0, 2), 0x07), {{10, 0}}),
      Losing(OneByte("newest chunk, a record's flags add a signature", RecordField(10, 20, 16), 0x04), {{10, 20}}),
      Losing(OneByte("newest chunk, the last record's time far back", RecordField(10, 39, 10), 0x00), {{10, 39}}),
      Losing(TornSecondHalf("oldest chunk's record page torn inside a record", PageOf(5)), {{5, 85}}),
      Losing(TornSecondHalf("middle chunk's record page torn inside a record", PageOf(6)), {{6, 85}}),
      Losing(TornSecondHalf("newest chunk's record page torn inside a record", PageOf(7)), {{7, 85}}),
  });
}

// What the index proves outweighs the map: an index chunk whose kind was changed is found by
// its pages, and data chunks whose kind or track id changed go back to the track whose entries
// their records match. The map entries are mended to what they were.
TEST(StoreDamageTest, TheIndexOutweighsTheMap) {
  RunTable({
      Restored(OneByte("index chunk named free", MapKind(kIndexChunk), 0)),
      Restored(OneByte("index chunk named an unknown kind", MapKind(kIndexChunk), 3)),
      Restored(OneByte("index chunk's kind with a high bit", MapKind(kIndexChunk), 0x81)),
      Restored(OneByte("oldest data chunk of track 1 named free", MapKind(2), 0)),
      Restored(OneByte("middle data chunk of track 7 named an unknown kind", MapKind(9), 3)),
      Restored(OneByte("newest data chunk of track 2 named free", MapKind(7), 0)),
      Restored(OneByte("data chunk given to a track that does not exist", StoreBuilder::MapEntryOffset(6), 3)),
      Restored(OneByte("data chunk given to another track", StoreBuilder::MapEntryOffset(3), 7)),
      Restored(OneByte("data chunk given to a track beyond the others", StoreBuilder::MapEntryOffset(4) + 2, 0x40)),
      Restored(OneByte("data chunk given to track 0", StoreBuilder::MapEntryOffset(8), 0)),
      Restored(TornFirstHalf("map page torn: every entry reads free", 4096)),
  });
}

// A free index page reports no track, whatever its slots hold; nothing is written.
TEST(StoreDamageTest, AFreePageNamesNoTrack) {
  const auto freed = [](StoreBuilder& b) {
    // A page given back by a deleted track: track id 0, the first slot cleared, the others kept.
    b.SetIndexPage(kIndexChunk, 3, 0, {{1, 3, 1001600, 1003160}, {2, 4, 1013200, 1014760}, {3, 9, 1, 2}});
  };
  const uint64_t slot = PageOf(kIndexChunk, 3) + 4 + 24 * 2;
  const auto with = [&](Damage d) {
    d.apply = [freed, apply = d.apply](StoreBuilder& b) {
      freed(b);
      apply(b);
    };
    return d;
  };
  RunTable({
      with(OneByte("a freed page's entry starting before the one before it", slot + 8 + 2, 0x00)),
      with(OneByte("a freed page's entry ending before it starts", slot + 16 + 2, 0x00)),
      with(OneByte("a freed page's entry naming a chunk past the store", slot + 7, 0x01)),
      with(TornSecondHalf("a freed page torn in half", PageOf(kIndexChunk, 3))),
  });
}

// A cursor steps over a middle chunk whose records do not load, to the next chunk, both ways.
TEST(StoreDamageTest, ACursorStepsOverAMiddleChunkWithoutRecords) {
  RunTable({
      Losing(OneByte("first record's offset past the chunk", RecordField(3, 0, 2), 0x07), {{3, 0}}),
      Losing(OneByte("first record's flags make its block run past the chunk", RecordField(3, 0, 16), 0x0C), {{3, 0}}),
      Losing(OneByte("first record's size past the chunk (a track with CRCs)", RecordField(6, 0, 6), 0x10), {{6, 0}}),
      Losing(TornFirstHalf("record page torn: the first half never written", PageOf(9)), {{9, 0}}),
  });
}

}  // namespace
}  // namespace chunkscope
