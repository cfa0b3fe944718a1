/*
 * Checks page-aligned disk transfers, allocation and locking through DirectFile on real files in a
 * temporary directory. Each test makes its own directory, gets a handle from Create or Open, and
 * compares what the handle reports with what ordinary stream or POSIX calls see. A failed Create
 * or Open gives an empty pointer and an errno value in the out parameter, while transfers return
 * kIo codes and TryLock returns 0 or an errno value.
 */
#include "platform/direct_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "aligned_pages.h"

#include "support/temp_dir/temp_dir.h"

namespace {

using platform::kIoOk;
using platform::kIoPosition;
using platform::kIoTransfer;
using platform::kPageSize;

using platform_test::Aligned;
using platform_test::AlignedPages;

TEST(DirectFile, CreateIsExclusiveAndOpenNeedsAFile) {
  test_support::TempDir dir;
  int error = 0;
  EXPECT_FALSE(platform::DirectFile::Open(dir / "missing", error));
  EXPECT_EQ(error, ENOENT);
  {
    std::ofstream(dir / "existing") << "keep me";
  }
  // Creation must fail without truncating the file, which is why its text is read back below.
  EXPECT_FALSE(platform::DirectFile::Create(dir / "existing", error));
  EXPECT_EQ(error, EEXIST);
  std::ifstream in(dir / "existing");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST(DirectFile, WritesReachTheFileAsOtherReadersSeeIt) {
  test_support::TempDir dir;
  int error = 0;
  auto file = platform::DirectFile::Create(dir / "f", error);
  ASSERT_TRUE(file);
  Aligned page = AlignedPages(1, 0x42);
  ASSERT_EQ(file->Write(kPageSize, page.get(), kPageSize), kIoOk);
  // An ordinary descriptor has no alignment rule, so it can fetch one byte from inside the second
  // page, the only page written.
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t byte = 0;
  EXPECT_EQ(::pread(fd, &byte, 1, kPageSize + 100), 1);
  EXPECT_EQ(byte, 0x42);
  ::close(fd);
}

TEST(DirectFile, AllocateReservesTheBlocksAndKeepsWhatIsWritten) {
  test_support::TempDir dir;
  int error = 0;
  auto file = platform::DirectFile::Create(dir / "f", error);
  ASSERT_TRUE(file);
  Aligned page = AlignedPages(1, 0x42);
  ASSERT_EQ(file->Write(0, page.get(), kPageSize), kIoOk);
  ASSERT_EQ(file->Allocate(64 * kPageSize), kIoOk);
  EXPECT_EQ(file->Sync(), kIoOk);
  // 2^63 does not fit a signed file offset, so it is refused as a position, and the size checked
  // next must still be 64 pages.
  EXPECT_EQ(file->Allocate(uint64_t{1} << 63), kIoPosition);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), 64 * kPageSize);
  // st_blocks counts units of 512 bytes. A sparse file would pass the size check above but fail
  // this one.
  EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, 64 * kPageSize);
  Aligned back = AlignedPages(2, 0);
  ASSERT_EQ(file->Read(0, back.get(), 2 * kPageSize), kIoOk);
  EXPECT_EQ(back.get()[100], 0x42);
  EXPECT_EQ(back.get()[kPageSize + 100], 0) << "reserved blocks read as zeros";
}

// The lock is the open file's: a second open file is refused, through a symbolic or a hard
// link as through the same name, until the holder is closed.
TEST(DirectFile, LockOnTheFileHoldsThroughEveryName) {
  test_support::TempDir dir;
  int error = 0;
  // The returned handle is destroyed at the end of this statement, so the loop starts with no open
  // file.
  ASSERT_TRUE(platform::DirectFile::Create(dir / "f", error));
  std::filesystem::create_symlink(dir / "f", dir / "soft");
  std::filesystem::create_hard_link(dir / "f", dir / "hard");
  for (const char* name : {"f", "soft", "hard"}) {
    SCOPED_TRACE(name);
    auto holder = platform::DirectFile::Open(dir / "f", error);
    auto other = platform::DirectFile::Open(dir / name, error);
    ASSERT_TRUE(holder && other);
    ASSERT_EQ(holder->TryLock(), 0);
    EXPECT_EQ(holder->TryLock(), 0) << "held already";
    EXPECT_EQ(other->TryLock(), EAGAIN);
    // other was opened before the release and needs no reopening to take the lock. It is closed at
    // the end of the pass, so the next name starts unlocked.
    holder.reset();
    EXPECT_EQ(other->TryLock(), 0);
  }
}

}  // namespace
