/*
 * Checks the in-memory file and file system: injected faults, sparse page storage, exclusive
 * creation and locks. A file's pages, size, write log and fault hook live in a shared
 * MemoryFileData, so a test can inspect them beside the MemoryFile or open several files over the
 * same data. MemoryFileSystem works by path and gives its fault hook to the files it creates. A
 * lock belongs to one open handle and ends when that handle is destroyed.
 */
#include "platform/memory_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "aligned_pages.h"

#include "platform/memory_file_system.h"

namespace {

using platform::kIoOk;
using platform::kIoPosition;
using platform::kIoTransfer;
using platform::kPageSize;

using platform_test::Aligned;
using platform_test::AlignedPages;

TEST(MemoryFile, FaultHookFailsChosenTransfersAndLogsWrites) {
  auto data = std::make_shared<platform::MemoryFileData>();
  platform::MemoryFile file(data);
  Aligned page = AlignedPages(1, 1);
  // Returning true fails the transfer. Only a write at the second page matches, so the first write
  // below succeeds.
  data->fault = [](platform::MemoryFileData::Op op, uint64_t offset, uint64_t) {
    return op == platform::MemoryFileData::Op::kWrite && offset == kPageSize;
  };
  EXPECT_EQ(file.Write(0, page.get(), kPageSize), kIoOk);
  EXPECT_EQ(file.Write(kPageSize, page.get(), kPageSize), kIoTransfer);
  // The failed write is not logged and does not grow the file, which stays one page long.
  ASSERT_EQ(data->writes.size(), 1u);
  EXPECT_EQ(data->writes[0].offset, 0u);
  EXPECT_EQ(data->size, kPageSize);
}

TEST(MemoryFile, SetSizeDropsPagesBeyondTheEnd) {
  auto data = std::make_shared<platform::MemoryFileData>();
  platform::MemoryFile file(data);
  Aligned page = AlignedPages(1, 9);
  ASSERT_EQ(file.Write(2 * kPageSize, page.get(), kPageSize), kIoOk);
  // Cuts inside the third page, keeping its bytes 0 to 9. Growing back to three whole pages makes
  // it readable again, and the cut bytes must not reappear.
  ASSERT_EQ(file.SetSize(2 * kPageSize + 10), kIoOk);
  ASSERT_EQ(file.SetSize(3 * kPageSize), kIoOk);
  Aligned in = AlignedPages(1, 0);
  ASSERT_EQ(file.Read(2 * kPageSize, in.get(), kPageSize), kIoOk);
  EXPECT_EQ(in.get()[9], 9);
  EXPECT_EQ(in.get()[10], 0);  // cut off, then read back as zero
  // A huge logical size costs no memory.
  ASSERT_EQ(file.SetSize(uint64_t{1} << 50), kIoOk);
  // Pages take memory only once written: the third page is still the single one stored at a
  // logical size of 2^50 bytes.
  EXPECT_EQ(data->pages.size(), 1u);
}

TEST(MemoryFileSystem, CreateIsExclusiveLocksExcludeAndNewFilesGetTheFault) {
  platform::MemoryFileSystem fs;
  int error = 0;
  fs.AddDirectory("/d");
  EXPECT_EQ(fs.GetPathKind("/d"), platform::PathKind::kOther);
  EXPECT_EQ(fs.GetPathKind("/f"), platform::PathKind::kMissing);
  EXPECT_FALSE(fs.OpenExisting("/f", error));
  EXPECT_EQ(error, ENOENT);
  // Fails every transfer. Creating a file is not a transfer, so CreateNew still succeeds and the
  // later Write fails.
  fs.SetNewFileFault([](platform::MemoryFileData::Op, uint64_t, uint64_t) { return true; });
  auto created = fs.CreateNew("/f", error);
  ASSERT_TRUE(created);
  EXPECT_EQ(fs.GetPathKind("/f"), platform::PathKind::kRegular);
  EXPECT_FALSE(fs.CreateNew("/f", error));
  EXPECT_EQ(error, EEXIST);
  Aligned page = AlignedPages(1, 0);
  EXPECT_EQ(created->Write(0, page.get(), kPageSize), platform::kIoTransfer);
  fs.Remove("/f");
  EXPECT_FALSE(fs.Exists("/f"));

  auto a = fs.OpenLock("/f.lock", error);
  auto b = fs.OpenLock("/f.lock", error);
  EXPECT_EQ(a->TryLock(), 0);
  EXPECT_EQ(b->TryLock(), EAGAIN);
  a.reset();  // closing the holder releases it
  EXPECT_EQ(b->TryLock(), 0);
}

TEST(MemoryFile, LockOnTheFileExcludesOtherOpenFilesUntilTheHolderCloses) {
  auto data = std::make_shared<platform::MemoryFileData>();
  auto holder = std::make_unique<platform::MemoryFile>(data);
  // Two files over one MemoryFileData act like two opens of one disk file, so the lock has to
  // record which of them holds it.
  platform::MemoryFile other(data);
  EXPECT_EQ(holder->TryLock(), 0);
  EXPECT_EQ(holder->TryLock(), 0) << "held already";
  EXPECT_EQ(other.TryLock(), EAGAIN);
  holder.reset();
  EXPECT_EQ(other.TryLock(), 0);
}

}  // namespace
