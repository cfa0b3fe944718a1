// File::Init over stores written by the independent builder: every refusal code, and the
// header values a failed opening leaves readable.
#include <unistd.h>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

using store_builder::HeaderField;
using store_builder::StoreBuilder;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 77;

struct InitCase {
  const char* name;
  std::function<void(StoreBuilder&)> mutate;
  uint64_t chunk_count;
  uint64_t chunk_size;
  uint64_t identifier;
  int code;
  // Header values the File holds afterwards, where they must stay readable.
  std::optional<uint64_t> held_chunk_size;
  std::optional<uint64_t> held_identifier;
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

void Same(StoreBuilder&) {}

const InitCase kCases[] = {
    {"Valid", Same, 0, C, kId, 0, C, kId},
    {"ValidWithChunkCount", [](StoreBuilder& s) { s.Resize(4096 + 11 * C); }, 11, C, kId, 0, C, kId},
    {"VersionZeroOpens", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kVersion, 0); }, 0, C, kId, 0, C, kId},
    {"VersionTwo", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kVersion, 2); }, 0, C, kId, 8, C, kId},
    {"BadSignature", [](StoreBuilder& s) { s.PutU8(4 + 7, 0x01); }, 0, C, kId, 7, C, kId},
    {"IdentifierMismatch", Same, 0, C, kId + 1, 9, C, kId},
    {"ProbeGetsIdentifierMismatch", Same, 0, 0, 0, 9, C, kId},
    {"ProbeOnIdentifierZeroGetsChunkSize", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kIdentifier, 0); },
     0, 0, 0, 10, C, 0},
    {"ChunkSizeMismatch", Same, 0, 2 * C, kId, 10, C, kId},
    {"SizeNotWholeChunks", [](StoreBuilder& s) { s.Resize(4096 + 4 * C + 4096); }, 0, C, kId, 11, {}, {}},
    {"SizeWithoutHeaderPage", [](StoreBuilder& s) { s.Resize(4 * C); }, 0, C, kId, 11, {}, {}},
    {"TwoChunksAreTooFew", [](StoreBuilder& s) { s.Resize(4096 + 2 * C); }, 0, C, kId, 11, {}, {}},
    {"ThreeChunksAreEnough", [](StoreBuilder& s) { s.Resize(4096 + 3 * C); }, 0, C, kId, 0, C, kId},
    {"ChunkCountDiffers", Same, 11, C, kId, 11, {}, {}},
    {"HeaderChunkSizeZero", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kChunkSize, 0); }, 0, 0, kId, 13, 0, kId},
    {"HeaderChunkSizeNotMultiple", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kChunkSize, C + 4096); },
     0, C, kId, 13, C + 4096, kId},
    {"HeaderChunkSizeTooLarge", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kChunkSize, uint64_t{1} << 31); },
     0, C, kId, 13, uint64_t{1} << 31, kId},
    {"HeaderChunkSizeHuge", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kChunkSize, ~uint64_t{0} << 18); },
     0, C, kId, 13, {}, {}},
    {"ProbeOnChunkSizeZero", [](StoreBuilder& s) { s.SetHeaderField(HeaderField::kChunkSize, 0); }, 0, 0, 0, 13, 0, kId},
    {"ArgumentChunkSizeNotMultiple", Same, 0, C + 1, kId, 1000604, {}, {}},
    {"ArgumentChunkSizeTooLarge", Same, 0, uint64_t{1} << 31, kId, 13, {}, {}},
    {"ArgumentChunkCountFive", Same, 5, C, kId, 1000603, {}, {}},
    {"ArgumentChunkCountTen", Same, 10, C, kId, 1000603, {}, {}},
};

class FileInit : public testing::TestWithParam<InitCase> {};

TEST_P(FileInit, GivesTheCode) {
  const InitCase& c = GetParam();
  test_support::TempDir dir;
  StoreBuilder store(C, 4, kId);
  c.mutate(store);
  store.WriteTo(dir / "store");
  librecorder::File file(0);
  const auto result = file.Init(dir / "store", c.chunk_count, c.chunk_size, c.identifier);
  EXPECT_EQ(result.code, c.code);
  if (c.code != 0) {
    EXPECT_TRUE(result.track_ids.empty());
  }
  if (c.held_chunk_size) {
    EXPECT_EQ(file.GetChunkSize(), *c.held_chunk_size);
  }
  if (c.held_identifier) {
    EXPECT_EQ(file.GetIdentifier(), *c.held_identifier);
  }
  if (c.code == 0) {
    const uint64_t n = (std::filesystem::file_size(dir / "store") - 4096) / C;
    EXPECT_EQ(file.GetChunkCount(), n);
    EXPECT_EQ(file.GetNumHeaderChunks(), 1u);
    EXPECT_EQ(file.GetStats().free_chunks, n - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, FileInit, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileInitPath, DirectoryIsRefused) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir / "store");
  librecorder::File file(0);
  EXPECT_EQ(file.Init(dir / "store", 0, C, kId).code, librecorder::kInitNotRegularFile);
}

TEST(FileInitPath, MissingFileWithoutChunkSizeIsNotCreated) {
  test_support::TempDir dir;
  librecorder::File file(0);
  EXPECT_EQ(file.Init(dir / "store", 0, 0, 0).code, librecorder::kInitInvalidChunkSize);
  EXPECT_FALSE(std::filesystem::exists(dir / "store"));
  // The lock file is left behind, as every opening leaves it.
  EXPECT_TRUE(std::filesystem::exists(dir / "store.lock"));
}

TEST(FileInitPath, BareFileNameHasNoParent) {
  test_support::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  librecorder::File file(0);
  const int code = file.Init("store", 0, C, kId).code;
  const bool lock_made = std::filesystem::exists(dir / "store.lock");
  std::filesystem::current_path(previous);
  EXPECT_EQ(code, librecorder::kInitNoParent);
  EXPECT_TRUE(lock_made);
}

TEST(FileInitPath, DanglingSymbolicLinkIsNotCreatedThrough) {
  test_support::TempDir dir;
  std::filesystem::create_symlink(dir / "elsewhere", dir / "store");
  librecorder::File file(0);
  EXPECT_EQ(file.Init(dir / "store", 11, C, kId).code, librecorder::kInitCreate);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(FileInitPath, TracksAreReportedOnceInAscendingOrder) {
  test_support::TempDir dir;
  StoreBuilder store(C, 8, kId);
  store_builder::Frame frame;  // track 4's, which confirms the chunk size
  frame.time = 10;
  frame.payload.assign(100, 1);
  store.SetDataChunk(3, 4, {frame});
  store.SetMapEntry(2, 9, store_builder::kData)
      .SetMapEntry(4, 9, store_builder::kData)
      .SetIndexPage(1, 0, 4, {{0, 3, 10, 20}})
      .SetIndexPage(1, 5, 12, {{7, 4, 10, 20}})
      .SetIndexPage(1, 6, 0, {{0, 5, 1, 2}});  // free page: its entries name no track
  store.WriteTo(dir / "store");
  librecorder::File file(0);
  const auto result = file.Init(dir / "store", 0, C, kId);
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.track_ids, (std::vector<uint32_t>{4, 9, 12}));
  const auto stats = file.GetStats();
  EXPECT_EQ(stats.header_chunks, 1u);
  EXPECT_EQ(stats.chunk_size, C);
  EXPECT_EQ(stats.index_chunks, 1u);
  EXPECT_EQ(stats.data_chunks, 3u);
  EXPECT_EQ(stats.free_chunks, 3u);
  EXPECT_EQ(stats.free_index_pages, C / 4096 - 2);
  EXPECT_EQ(file.GetDataChunks(9), (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(file.GetDataChunks(5), std::vector<uint64_t>{});
  // The map, the one index chunk, the first record page of each data chunk (the geometry), and
  // the first and last page of each free chunk and of chunk 2, which no page names and which
  // holds no record (no page names track 9's chunks: an index chunk whose kind byte was changed
  // would be found there). The records of chunk 4, which track 12's page names though the map
  // gives it to track 9, are in the first page read for the geometry.
  EXPECT_EQ(file.GetBytesRead(), 4096 + C + 3 * 4096 + 4 * 2 * 4096);
}

TEST(FileInitPath, ReopeningTheSameObjectStartsAfresh) {
  test_support::TempDir dir;
  StoreBuilder a(C, 4, kId);
  store_builder::Frame frame;
  frame.time = 10;
  frame.payload.assign(100, 1);
  a.SetDataChunk(2, 3, {frame});
  a.WriteTo(dir / "a");
  StoreBuilder(C, 5, kId + 1).WriteTo(dir / "b");
  librecorder::File file(0);
  ASSERT_EQ(file.Init(dir / "a", 0, C, kId).track_ids, std::vector<uint32_t>{3});
  const auto b = file.Init(dir / "b", 0, C, kId + 1);
  ASSERT_EQ(b.code, 0);
  EXPECT_TRUE(b.track_ids.empty());
  EXPECT_EQ(file.GetStats().free_chunks, 4u);
  EXPECT_EQ(file.GetPath(), dir / "b");
  // The first store's lock was given up.
  librecorder::File other(0);
  EXPECT_EQ(other.Init(dir / "a", 0, C, kId).code, 0);
}

}  // namespace
