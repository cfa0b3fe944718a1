// Creating a store, with the free-space figure injected so that no real disk is filled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "memory_store.h"
#include "platform/memory_file_system.h"
#include "support/store_builder/store_reader.h"
#include "support/temp_dir/temp_dir.h"

namespace {

using platform::FreeSpace;
using Op = platform::MemoryFileData::Op;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x1122334455667788ULL;

TEST(FileCreate, FillsTheFreeSpaceWithWholeChunks) {
  platform::MemoryFileSystem fs;
  fs.SetFreeSpace({0, 10 * C + 5000});
  {
    librecorder::File file(0, fs);
    const auto result = file.Init("/v/store", 0, C, kId);
    ASSERT_EQ(result.code, 0);
    EXPECT_TRUE(result.track_ids.empty());
    EXPECT_EQ(file.GetChunkCount(), 10u);
    EXPECT_EQ(file.GetIdentifier(), kId);
    EXPECT_EQ(file.GetStats().free_chunks, 9u);
  }
  const auto data = fs.File("/v/store");
  EXPECT_EQ(data->size, 4096 + 10 * C);
  // Only the header page was written; the chunk area reads as zeros.
  ASSERT_EQ(data->writes.size(), 1u);
  const auto disk = librecorder_test::ReadStore(*data);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kVersion), 1u);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kSignature), store_builder::kSignature);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kChunkSize), C);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kIdentifier), kId);
  EXPECT_TRUE(disk.IsZero(28, disk.size() - 28));

  librecorder::File again(0, fs);
  ASSERT_EQ(again.Init("/v/store", 0, C, kId).code, 0);
  EXPECT_EQ(again.GetChunkCount(), 10u);
}

TEST(FileCreate, CodesOfTheFreeSpaceRules) {
  const struct {
    const char* name;
    FreeSpace free;
    uint64_t chunk_count;
    uint64_t chunk_size;
    int code;
    uint64_t size;  // of the file made, 0 when none
  } cases[] = {
      {"exactly three chunks", {0, 4096 + 3 * C}, 0, C, 0, 4096 + 3 * C},
      {"one byte short of three chunks", {0, 4096 + 3 * C - 1}, 0, C, 2000609, 0},
      {"less than a header page", {0, 100}, 0, C, 2000609, 0},
      {"asked count fits", {0, 11 * C}, 11, C, 0, 4096 + 11 * C},
      {"asked count does not fit", {0, 11 * C - 1}, 11, C, 12, 0},
      {"asked count overflows", {0, ~uint64_t{0}}, ~uint64_t{0} / 2, C, 12, 0},
      {"free space unknown", {2, 0}, 0, C, 2000608, 0},
      {"no chunk size", {0, 100 * C}, 0, 0, 13, 0},
      {"map beyond its bound", {0, ~uint64_t{0}}, 0, C, librecorder::kInitMapAlloc, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem fs;
    fs.SetFreeSpace(c.free);
    librecorder::File file(0, fs);
    EXPECT_EQ(file.Init("/v/store", c.chunk_count, c.chunk_size, kId).code, c.code);
    EXPECT_EQ(fs.Exists("/v/store"), c.size != 0);
    if (c.size != 0) {
      EXPECT_EQ(fs.File("/v/store")->size, c.size);
    }
  }
}

TEST(FileCreate, AFailedCreationLeavesNoFileBehind) {
  const struct {
    const char* name;
    Op op;
    int code;
  } cases[] = {
      {"header write", Op::kWrite, librecorder::kInitHeaderWrite},
      {"no space to reserve (ENOSPC)", Op::kAllocate, librecorder::kInitNoSpace},
      {"sync", Op::kSync, librecorder::kInitEndSet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem fs;
    fs.SetFreeSpace({0, 20 * C});
    fs.SetNewFileFault([&c](Op op, uint64_t, uint64_t) { return op == c.op; });
    librecorder::File file(0, fs);
    EXPECT_EQ(file.Init("/v/store", 11, C, kId).code, c.code);
    // A half-made store would block every later creation at this path.
    EXPECT_FALSE(fs.Exists("/v/store"));
    EXPECT_FALSE(fs.Exists("/v/store.creating"));
    fs.SetNewFileFault(nullptr);
    EXPECT_EQ(file.Init("/v/store", 11, C, kId).code, 0) << "a later creation succeeds";
  }
}

TEST(FileCreate, ALeftoverOfACrashedCreationDoesNotBlockTheNextOne) {
  platform::MemoryFileSystem fs;
  fs.SetFreeSpace({0, 20 * C});
  // A crash after the header: the store's own path was never taken.
  fs.File("/v/store.creating")->Assign(std::vector<uint8_t>(4096, 0x5A));
  librecorder::File file(0, fs);
  ASSERT_EQ(file.Init("/v/store", 11, C, kId).code, 0);
  EXPECT_FALSE(fs.Exists("/v/store.creating"));
  EXPECT_EQ(fs.File("/v/store")->size, 4096 + 11 * C);
  EXPECT_TRUE(librecorder_test::ReadStore(*fs.File("/v/store")).IsZero(4096, 11 * C));
}

TEST(FileCreate, OnDiskTheStoreIsReservedNotSparse) {
  test_support::TempDir dir;
  {
    librecorder::File file(0);
    ASSERT_EQ(file.Init(dir / "store", 11, C, kId).code, 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "store").c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), 4096 + 11 * C);
  EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, 4096 + 11 * C);
  EXPECT_FALSE(std::filesystem::exists(dir / "store.creating"));
}

TEST(FileCreate, OnDiskWithAnExplicitChunkCount) {
  test_support::TempDir dir;
  {
    librecorder::File file(0);
    ASSERT_EQ(file.Init(dir / "store", 11, C, kId).code, 0);
    ASSERT_EQ(file.SetChunkEntry(5, librecorder::MapEntry::Make(42, 2)), 0);
  }
  const store_builder::StoreReader disk(dir / "store");
  EXPECT_EQ(disk.size(), 4096 + 11 * C);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kIdentifier), kId);
  EXPECT_EQ(disk.MapEntry(5), (store_builder::MapValue{42, 2}));
  librecorder::File again(0);
  const auto result = again.Init(dir / "store", 11, C, kId);
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.track_ids, std::vector<uint32_t>{42});
}

TEST(FileCreate, AnExistingFileIsNeverGivenAFreshHeader) {
  test_support::TempDir dir;
  store_builder::StoreBuilder(C, 4, 99).WriteTo(dir / "store");
  librecorder::File file(0);
  EXPECT_EQ(file.Init(dir / "store", 11, C, kId).code, librecorder::kInitIdentifierMismatch);
  EXPECT_EQ(store_builder::StoreReader(dir / "store").Header(store_builder::HeaderField::kIdentifier), 99u);
}

}  // namespace
