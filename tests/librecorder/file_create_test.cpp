// Creating a store, with the free-space figure injected so that no real disk is filled.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

// Filling the free space leaves 64 MiB (256 chunks of 256 KiB) free for the file system.
TEST(FileCreate, FillsTheFreeSpaceWithWholeChunks) {
  platform::MemoryFileSystem fs;
  fs.SetFreeSpace({0, 2000 * C + 5000});
  {
    librecorder::File file(0, fs);
    const auto result = file.Init("/v/store", 0, C, kId);
    ASSERT_EQ(result.code, 0);
    EXPECT_TRUE(result.track_ids.empty());
    EXPECT_EQ(file.GetChunkCount(), 1744u);
    EXPECT_EQ(file.GetIdentifier(), kId);
    EXPECT_EQ(file.GetStats().free_chunks, 1743u);
  }
  const auto data = fs.File("/v/store");
  EXPECT_EQ(data->size, 4096 + 1744 * C);
  // Only the header page was written; the chunk area reads as zeros. The file is 436 MiB: its
  // stored pages are looked at, the others read as zeros.
  ASSERT_EQ(data->writes.size(), 1u);
  std::vector<uint8_t> header(4096);
  data->ReadBytes(0, header.data(), header.size());
  const store_builder::StoreReader disk(header);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kVersion), 1u);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kSignature), store_builder::kSignature);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kChunkSize), C);
  EXPECT_EQ(disk.Header(store_builder::HeaderField::kIdentifier), kId);
  EXPECT_TRUE(disk.IsZero(28, 4096 - 28));
  for (const auto& [page, bytes] : data->pages) {
    if (page != 0) {
      EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) << "page " << page;
    }
  }

  librecorder::File again(0, fs);
  ASSERT_EQ(again.Init("/v/store", 0, C, kId).code, 0);
  EXPECT_EQ(again.GetChunkCount(), 1744u);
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
      // A small volume keeps a quarter: (4 C + 5461) / 4 = C + 1365, leaving 3 C + 4096.
      {"three chunks, a quarter left over", {0, 4 * C + 5461}, 0, C, 0, 4096 + 3 * C},
      {"one byte short of three chunks and a quarter", {0, 4 * C + 5460}, 0, C, 2000609, 0},
      {"exactly three chunks and the header, no slack", {0, 4096 + 3 * C}, 0, C, 2000609, 0},
      {"a large volume keeps 64 MiB", {0, 2000 * C}, 0, C, 0, 4096 + 1743 * C},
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

// The file system refuses a reservation beyond `room` (ENOSPC): it needs more blocks of its
// own than the slack leaves, or keeps some from this caller. With 2000 chunks free the
// attempts are 1743, 1526, 1336, 1169, 1023 and 896 chunks, the blocks of each refused one
// given back before the next; none ever asks for more than the free space less 64 MiB.
// With 8 chunks free (a quarter kept) the attempts are 5, 4 and 3 chunks; fewer than three is
// the code for a volume without room for three chunks.
TEST(FileCreate, FillingRetriesWithFewerChunksWhereTheFileSystemRefuses) {
  const struct {
    const char* name;
    uint64_t free;      // in chunks
    uint64_t room;      // largest reservation granted, in chunks
    int code;
    uint64_t chunks;    // of the store made
    size_t attempts;
  } cases[] = {
      {"the first fits", 2000, 1800, 0, 1743, 1},
      {"the second fits", 2000, 1600, 0, 1526, 2},
      {"the last fits", 2000, 900, 0, 896, 6},
      {"none fits", 2000, 890, librecorder::kInitNoSpace, 0, 6},
      {"three chunks fit", 8, 3, 0, 3, 3},
      {"fewer than three chunks fit", 8, 2, librecorder::kInitTooFewChunks, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem fs;
    fs.SetFreeSpace({0, c.free * C});
    std::vector<uint64_t> reservations;
    std::vector<uint64_t> cuts;
    fs.SetNewFileFault([&](Op op, uint64_t offset, uint64_t size) {
      if (op == Op::kSetSize) cuts.push_back(offset);
      if (op != Op::kAllocate) return false;
      reservations.push_back(size);
      return size > 4096 + c.room * C;
    });
    librecorder::File file(0, fs);
    EXPECT_EQ(file.Init("/v/store", 0, C, kId).code, c.code);
    ASSERT_EQ(reservations.size(), c.attempts);
    for (const uint64_t r : reservations) EXPECT_LE(r, c.free * C - std::min(c.free * C / 4, uint64_t{64} << 20));
    EXPECT_EQ(cuts, std::vector<uint64_t>(c.attempts - 1, 4096)) << "each refusal given back before the next";
    EXPECT_FALSE(fs.Exists("/v/store.creating"));
    EXPECT_EQ(fs.Exists("/v/store"), c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(fs.File("/v/store")->size, 4096 + c.chunks * C);
      EXPECT_EQ(file.GetChunkCount(), c.chunks);
    }
  }
}

TEST(FileCreate, AnAskedChunkCountIsNotShrunk) {
  platform::MemoryFileSystem fs;
  fs.SetFreeSpace({0, 1000 * C});
  size_t attempts = 0;
  fs.SetNewFileFault([&](Op op, uint64_t, uint64_t) {
    if (op == Op::kAllocate) ++attempts;
    return op == Op::kAllocate;
  });
  librecorder::File file(0, fs);
  EXPECT_EQ(file.Init("/v/store", 500, C, kId).code, librecorder::kInitNoSpace);
  EXPECT_EQ(attempts, 1u);
  EXPECT_FALSE(fs.Exists("/v/store"));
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

// A small ext4 volume: an image made by mkfs.ext4, mounted through a loop device. Where that
// cannot be done, Skipped() says why.
class Ext4Volume {
 public:
  // `reserve`: the percentage of blocks kept for root (mkfs.ext4 -m; its default is 5).
  explicit Ext4Volume(uint64_t mib, int reserve = 5) {
    if (::geteuid() != 0) {
      skipped_ = "mounting a loop device needs root";
      return;
    }
    std::filesystem::create_directory(mount_point_);
    std::ofstream(image_).close();
    std::filesystem::resize_file(image_, mib << 20);
    if (!Run("mkfs.ext4 -q -F -m " + std::to_string(reserve) + " '" + image_.string() + "'")) {
      skipped_ = "mkfs.ext4 (e2fsprogs) failed: " + output_;
    } else if (!Run("mount -o loop '" + image_.string() + "' '" + mount_point_.string() + "'")) {
      skipped_ = "the image cannot be mounted through a loop device here: " + output_;
    } else {
      mounted_ = true;
    }
  }
  ~Ext4Volume() {
    if (mounted_ && !Run("umount '" + mount_point_.string() + "'")) Run("umount -l '" + mount_point_.string() + "'");
  }

  const std::string& Skipped() const { return skipped_; }
  const std::filesystem::path& path() const { return mount_point_; }
  // What a caller without root may take (root may take the reserve too, but the store leaves
  // it alone).
  uint64_t FreeBytes() const {
    struct statvfs info {};
    if (::statvfs(mount_point_.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  }
  // A folder on the volume owned by `user`, reachable through the folders above the volume.
  std::filesystem::path FolderFor(uid_t user, gid_t group) {
    const std::filesystem::path folder = mount_point_ / "user";
    std::filesystem::create_directory(folder);
    if (::chown(folder.c_str(), user, group) != 0) return {};
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    return folder;
  }

 private:
  bool Run(const std::string& command) {
    const auto log = dir_ / "log";
    const bool ok = std::system((command + " >'" + log.string() + "' 2>&1").c_str()) == 0;
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    output_ = text.str();
    return ok;
  }

  test_support::TempDir dir_;
  std::filesystem::path image_ = dir_ / "image";
  std::filesystem::path mount_point_ = dir_ / "mnt";
  std::string skipped_;
  std::string output_;
  bool mounted_ = false;
};

// ext4 keeps blocks back from every file (its reserved clusters) and needs extent blocks for
// the store: a store as large as the free space never fits there. The first reservation, the
// free space less the slack, fits; the volume keeps free blocks.
TEST(FileCreate, FillingAnExt4Volume) {
  for (const uint64_t mib : {64, 512, 2048}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    Ext4Volume volume(mib);
    if (!volume.Skipped().empty()) GTEST_SKIP() << volume.Skipped();
    const auto path = volume.path() / "store";
    const uint64_t free = volume.FreeBytes();
    const uint64_t slack = std::min(free / 4, uint64_t{64} << 20);
    {
      librecorder::File file(0);
      ASSERT_EQ(file.Init(path, 0, C, kId).code, 0);
      EXPECT_EQ(file.GetChunkCount(), (free - slack - 4096) / C) << "the first reservation fits";
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size) % C, 4096u);
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size)) << "reserved";
    EXPECT_GT(volume.FreeBytes(), 0u);
    EXPECT_FALSE(std::filesystem::exists(volume.path() / "store.creating"));
    librecorder::File again(0);
    EXPECT_EQ(again.Init(path, 0, C, kId).code, 0);
  }
}

struct UserCreation {
  int code = -1;
  uint64_t chunks = 0;
  uint64_t available = 0;  // what the user could take just before
  uint64_t left = 0;       // and just after
  char failed[96] = {};    // a set-up step of the child that failed
};

// Creates a store with chunk count 0 in a child that has dropped to `user`.
UserCreation CreateAsUser(const std::filesystem::path& path, uint64_t chunk_size, uid_t user, gid_t group) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    UserCreation out;
    const auto available = [&] {
      struct statvfs info {};
      return ::statvfs(path.parent_path().c_str(), &info) == 0 ? static_cast<uint64_t>(info.f_bavail) * info.f_frsize : 0;
    };
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0 || ::geteuid() == 0) {
      std::snprintf(out.failed, sizeof out.failed, "dropping to user %u: %s", unsigned{user}, std::strerror(errno));
    } else {
      out.available = available();
      librecorder::File file(0);
      out.code = file.Init(path, 0, chunk_size, kId).code;
      out.chunks = file.GetChunkCount();
      out.left = available();
    }
    const ssize_t written = ::write(fds[1], &out, sizeof out);
    ::_exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 1);
  }
  ::close(fds[1]);
  UserCreation result;
  if (child < 0 || ::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
    std::snprintf(result.failed, sizeof result.failed, "the child reported nothing");
  }
  ::close(fds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return result;
}

// A caller without root cannot take the blocks the volume keeps for root. Creating with chunk
// count 0 sizes the store from what the caller may take, less the slack: its first reservation
// fits, and no refused one holds blocks that every other program on the volume then lacks. A
// volume where the caller has room for fewer than three chunks gives 2000609.
TEST(FileCreate, FillingAnExt4VolumeAsAUserWithoutRoot) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to drop to";
  const struct {
    const char* name;
    uint64_t mib;
    int reserve;  // percent kept for root
    uint64_t chunk_size;
    int code;
  } cases[] = {
      // 487 MiB free, 349 of it the user's: the free blocks less the slack would be 423 MiB.
      {"a reserve above the slack", 512, 25, C, 0},
      // 55 MiB free, 21 of it the user's: room for two chunks of 8 MiB after the slack.
      {"room for fewer than three chunks", 64, 50, 32 * C, librecorder::kInitTooFewChunks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ext4Volume volume(c.mib, c.reserve);
    if (!volume.Skipped().empty()) GTEST_SKIP() << volume.Skipped();
    const std::filesystem::path folder = volume.FolderFor(nobody->pw_uid, nobody->pw_gid);
    ASSERT_FALSE(folder.empty()) << std::strerror(errno);
    const UserCreation made = CreateAsUser(folder / "store", c.chunk_size, nobody->pw_uid, nobody->pw_gid);
    ASSERT_STREQ(made.failed, "");
    ASSERT_EQ(made.code, c.code);
    EXPECT_EQ(std::filesystem::exists(folder / "store"), c.code == 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "store.creating"));
    if (c.code != 0) continue;
    // The size of the first reservation: each one refused would have taken an eighth off.
    const uint64_t slack = std::min(made.available / 4, uint64_t{64} << 20);
    EXPECT_EQ(made.chunks, (made.available - slack - 4096) / c.chunk_size) << "the first reservation fits";
    EXPECT_GT(made.left, 0u) << "the volume keeps room for the user";
    struct stat st {};
    ASSERT_EQ(::stat((folder / "store").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), 4096 + made.chunks * c.chunk_size);
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size)) << "reserved";
  }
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
    // A frame in chunk 5, as a recorder writes it before the chunk's map entry.
    store_builder::StoreBuilder frames(C, 11, kId);
    store_builder::Frame frame;
    frame.time = 10;
    frame.payload.assign(100, 1);
    frames.SetDataChunk(5, 42, {frame});
    alignas(4096) static uint8_t page[4096];
    for (const auto& [number, bytes] : frames.pages()) {
      if (number * 4096 < frames.ChunkOffset(5)) continue;
      std::memcpy(page, bytes.data(), 4096);
      ASSERT_EQ(file.Write(number * 4096, page, 4096), 0);
    }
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
