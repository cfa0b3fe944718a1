// The inspector run as a program on stores written by the store builder: its report on
// standard output and its exit code, compared with golden texts. Every run gets a freshly
// written store, since the inspector repairs what it opens.
#include "chunkscope/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "librecorder/file.h"
#include "tests/chunkscope/program_run.h"
#include "support/store_builder/store_builder.h"
#include "support/store_builder/store_reader.h"
#include "support/temp_dir/temp_dir.h"

namespace chunkscope {
namespace {

using store_builder::StoreBuilder;

// 256 KiB. The golden texts spell the same number out as "ChunkSize: 262144", so a change here has
// to be made there too.
constexpr uint64_t C = 262144;

// Builds one frame for each time, in the order given. The payloads are all the same 64 bytes, so
// frames differ only in their times, which is what the reports show as Start and End.
std::vector<store_builder::Frame> Frames(std::vector<uint64_t> times) {
  std::vector<store_builder::Frame> frames;
  for (const uint64_t t : times) {
    store_builder::Frame f;
    f.time = t;
    f.payload.assign(64, 1);
    frames.push_back(f);
  }
  return frames;
}

// A sound store of 12 chunks: track 5 in chunks 3 and 4, track 8 in chunk 6, and the index in
// chunk 2. Each index entry reads slot, chunk, first time, last time, and has to agree with the
// frames: chunk 3 holds 1000 and 2000, so its entry is {0, 3, 1000, 2000}. The tests that need
// damage start from this store and change it.
StoreBuilder TwoTracks(uint64_t identifier) {
  StoreBuilder b(C, 12, identifier);
  b.SetDataChunk(3, 5, Frames({1000, 2000}));
  b.SetDataChunk(4, 5, Frames({3000, 4000}));
  b.SetDataChunk(6, 8, Frames({9000}));
  b.SetIndexPage(2, 0, 5, {{0, 3, 1000, 2000}, {1, 4, 3000, 4000}});
  b.SetIndexPage(2, 1, 8, {{0, 6, 9000, 9000}});
  return b;
}

// The report on TwoTracks without its Identifier line, which each caller puts in front. The free
// count follows from the layout: 12 chunks less 1 header, 1 index and 3 data chunks leaves 7. The
// space after "Chunks:" is part of the expected output.
const char* const kTwoTracksReport =
    "ChunkSize: 262144\n"
    "NumHeaderChunks: 1\n"
    "NumFreeChunks: 7\n"
    "NumIndexChunks: 1\n"
    "NumDataChunks: 3\n"
    "Track: 5\n"
    "  Start: 1000 End: 4000\n"
    "  Total Chunks: 2\n"
    "  Chunks: \n"
    "Track: 8\n"
    "  Start: 9000 End: 9000\n"
    "  Total Chunks: 1\n"
    "  Chunks: \n";

struct GoldenCase {
  const char* name;
  std::function<void(const test_support::TempDir&)> prepare;  // writes the fixtures
  std::string arguments;
  std::string expected;
  int exit_code;
};

TEST(InspectorProgramTest, GoldenReports) {
  // Takes the builder by value and keeps a copy in the returned function, so a case can be made
  // from a temporary and written later, when its turn comes.
  const auto write = [](StoreBuilder b) {
    return [b](const test_support::TempDir& dir) { b.WriteTo(dir / "store"); };
  };
  StoreBuilder duplicate(C, 12, 42);
  duplicate.SetDataChunk(3, 5, Frames({1000}));
  duplicate.SetDataChunk(4, 5, Frames({3000}));
  // The third slot names chunk 3 a second time, with the later time 5000. The expected report
  // stops before it: End stays 3000 and the track has 2 chunks.
  duplicate.SetIndexPage(2, 0, 5, {{0, 3, 1000, 1000}, {1, 4, 3000, 3000}, {2, 3, 5000, 5000}});
  // The newest chunk's second record claims bytes above the first one's block.
  StoreBuilder damaged = TwoTracks(42);
  // One record size past the chunk's start is the second record, the frame at 4000. With it lost,
  // track 5 ends at 3000 but keeps both chunks, so the expected text differs from the sound one
  // only in "End: 4000".
  damaged.PutU32(damaged.ChunkOffset(4) + store_builder::kRecordSize, C - 8);

  // In these cases exit code 0 comes with a report, 2 with a store that does not open and 1 with
  // arguments that are refused.
  const GoldenCase cases[] = {
      {"empty store", write(StoreBuilder(C, 12, 42)), "--path store",
       "Identifier: 42\nChunkSize: 262144\nNumHeaderChunks: 1\nNumFreeChunks: 11\nNumIndexChunks: 0\nNumDataChunks: 0\n", 0},
      {"two tracks", write(TwoTracks(42)), "--path store", std::string("Identifier: 42\n") + kTwoTracksReport, 0},
      {"the equals form", write(TwoTracks(42)), "--path=store", std::string("Identifier: 42\n") + kTwoTracksReport, 0},
      {"identifier 0 is a store like any other", write(TwoTracks(0)), "--path store",
       std::string("Identifier: 0\n") + kTwoTracksReport, 0},
      {"a chunk named again ends the run there", write(duplicate), "--path store",
       "Identifier: 42\nChunkSize: 262144\nNumHeaderChunks: 1\nNumFreeChunks: 8\nNumIndexChunks: 1\nNumDataChunks: 2\n"
       "Track: 5\n  Start: 1000 End: 3000\n  Total Chunks: 2\n  Chunks: \n",
       0},
      {"a damaged record ends the newest chunk there", write(damaged), "--path store",
       "Identifier: 42\n" + std::string(kTwoTracksReport).replace(std::string(kTwoTracksReport).find("End: 4000"), 9, "End: 3000"),
       0},
      {"missing file", [](const test_support::TempDir&) {}, "--path store", "File::Init failed: 13\n", 2},
      {"directory", [](const test_support::TempDir& dir) { std::filesystem::create_directory(dir / "store"); },
       "--path store", "File::Init failed: 5\n", 2},
      {"bad signature", write(StoreBuilder(C, 12, 42).SetHeaderField(store_builder::HeaderField::kSignature, 1)),
       "--path store", "File::Init failed: 7\n", 2},
      {"no arguments", [](const test_support::TempDir&) {}, "",
       "the option '--path' is required but missing\n", 1},
      {"unknown option", [](const test_support::TempDir&) {}, "--path store --verbose",
       "unrecognised option '--verbose'\n", 1},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    c.prepare(dir);
    // Paths are given relative to the store's folder; a bare name has no folder part.
    std::string arguments = c.arguments;
    // Replaces the first "store" (5 characters) by the quoted path inside this case's folder. In
    // "--path=store" the shell joins the quoted part to the option, so both forms work; the empty
    // argument string has nothing to replace.
    if (const auto at = arguments.find("store"); at != std::string::npos) arguments.replace(at, 5, Quoted(dir / "store"));
    const Outcome outcome = RunInspector(arguments, dir.path());
    EXPECT_EQ(outcome.out, c.expected);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    // The first run may have written repairs, so the second one reads the store as that run left
    // it.
    if (c.exit_code == 0) {
      EXPECT_EQ(RunInspector(arguments, dir.path()).out, c.expected) << "a second run reports the same";
    }
  }
}

// The store does exist in the working directory, so only the missing folder part makes this fail;
// the golden cases pass a path with its folder for that reason.
TEST(InspectorProgramTest, BareFileName) {
  test_support::TempDir dir;
  TwoTracks(42).WriteTo(dir / "store");
  const Outcome outcome = RunInspector("--path store", dir.path());
  EXPECT_EQ(outcome.out, "File::Init failed: 1000605\n");
  EXPECT_EQ(outcome.exit_code, 2);
}

TEST(InspectorProgramTest, StoreLockedByAnotherProcess) {
  test_support::TempDir dir;
  TwoTracks(42).WriteTo(dir / "store");
  // This process holds the store open; the program is another process.
  librecorder::File holder(0);
  // An assertion, because without the store held open the run below would show nothing about
  // locking. The holder lives to the end of the test and so outlasts the inspector's run.
  ASSERT_EQ(holder.Init(dir / "store", 0, C, 42).code, 0);
  const Outcome outcome = RunInspector("--path " + Quoted(dir / "store"), dir.path());
  EXPECT_EQ(outcome.out, "File::Init failed: 1\n");
  EXPECT_EQ(outcome.exit_code, 2);
}

// Puts three faults into one store, runs the inspector once, then checks both its report and the
// bytes it left on disk.
TEST(InspectorProgramTest, RepairsWhatOpeningRepairs) {
  test_support::TempDir dir;
  StoreBuilder b = TwoTracks(42);
  b.SetDataChunk(9, 5, Frames({50000}));  // indexed nowhere: indexed again from its records
  // Byte 16 of a slot starts its end time, so 9000 becomes 1 while the start stays 9000.
  b.PutU64(b.SlotOffset(2, 1, 0) + 16, 1);  // track 8's only entry ends before it starts: kept, as the first
  b.SetIndexPage(2, 5, 5, {});              // stale: a track id without entries
  b.WriteTo(dir / "store");
  const std::string arguments = "--path " + Quoted(dir / "store");
  const Outcome outcome = RunInspector(arguments, dir.path());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.out.find("NumDataChunks: 4\n"), std::string::npos);
  // Chunk 9 now counts for track 5: its frame at 50000 moves End from 4000 to 50000, and the
  // chunks go from 2 to 3.
  EXPECT_NE(outcome.out.find("Track: 5\n  Start: 1000 End: 50000\n  Total Chunks: 3\n"), std::string::npos) << outcome.out;
  const store_builder::StoreReader disk(dir / "store");
  EXPECT_EQ(disk.MapEntry(9), (store_builder::MapValue{5, 2})) << "never given back";
  EXPECT_EQ(disk.PageTrack(2, 5), 0u);
  EXPECT_EQ(RunInspector(arguments, dir.path()).out, outcome.out) << "a second run finds nothing more to repair";
}

TEST(InspectorProgramTest, ReportsOnTheSampleStore) {
  test_support::TempDir dir;
  const std::string store = Quoted(dir / "sample.store");
  ASSERT_EQ(std::system(("'" SAMPLE_STORE_BINARY "' " + store + " > /dev/null").c_str()), 0);
  const Outcome outcome = RunInspector("--path " + store, dir.path());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.out.find("NumDataChunks: 9\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("Track: 7\n  Start: 5000000 End: 5024760\n  Total Chunks: 3\n"), std::string::npos);
  // The sample tool is run again on the path it has just filled and has to fail, so the first
  // call's success is needed for this check to mean anything.
  EXPECT_NE(std::system(("'" SAMPLE_STORE_BINARY "' " + store + " 2> /dev/null").c_str()), 0) << "never replaced";
}

TEST(InspectorTest, RunsInProcess) {
  test_support::TempDir dir;
  TwoTracks(7).WriteTo(dir / "store");
  // Kept in a variable because argv holds a pointer into it. No shell is involved here, so the
  // path is not quoted.
  const std::string path = (dir / "store").string();
  const char* argv[] = {"chunkscope", "--path", path.c_str()};
  std::ostringstream out;
  EXPECT_EQ(chunkscope::Run(3, argv, out), kExitOk);
  EXPECT_EQ(out.str(), std::string("Identifier: 7\n") + kTwoTracksReport);
}

}  // namespace
}  // namespace chunkscope
