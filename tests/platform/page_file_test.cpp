/*
 * Runs the same tests on the disk and the memory implementation of PageFile, so a difference in
 * their rules shows as one variant failing. The boolean parameter picks the implementation in
 * SetUp, and the test bodies then use the PageFile interface alone. Offset, buffer and size must
 * all be page-aligned: breaking that, or reading past the end, gives kIoTransfer, while a position
 * beyond the signed 64-bit range gives kIoPosition.
 */
#include "platform/page_file.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "aligned_pages.h"

#include "platform/direct_file.h"
#include "platform/memory_file.h"
#include "support/temp_dir/temp_dir.h"

namespace {

using platform::kIoOk;
using platform::kIoPosition;
using platform::kIoTransfer;
using platform::kPageSize;

using platform_test::Aligned;
using platform_test::AlignedPages;

// The disk file and the memory file must refuse and accept exactly the same requests.
class PageFileRules : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      int error = 0;
      file_ = platform::DirectFile::Create(dir_ / "f", error);
      // A fatal failure in SetUp keeps the test body from running with a null file_.
      ASSERT_TRUE(file_) << std::strerror(error);
    } else {
      file_ = std::make_unique<platform::MemoryFile>(std::make_shared<platform::MemoryFileData>());
    }
  }
  // Declared before file_, so the file is closed before its directory is removed.
  test_support::TempDir dir_;
  std::unique_ptr<platform::PageFile> file_;
};

TEST_P(PageFileRules, AlignmentAndRangeRules) {
  Aligned buf = AlignedPages(3, 0xAB);
  // Sets the file's end at two pages, on which the cases rely: two pages read from offset
  // kPageSize would end at page three, one too far.
  ASSERT_EQ(file_->Write(0, buf.get(), 2 * kPageSize), kIoOk);
  const struct {
    uint64_t offset;
    size_t buffer_shift;
    uint64_t size;
    int expected;
  } cases[] = {
      {0, 0, kPageSize, kIoOk},
      {kPageSize, 0, kPageSize, kIoOk},
      {512, 0, kPageSize, kIoTransfer},             // offset not page-aligned
      {0, 512, kPageSize, kIoTransfer},             // buffer not page-aligned
      {0, 0, 100, kIoTransfer},                     // size not whole pages
      {uint64_t{1} << 63, 0, kPageSize, kIoPosition},  // beyond the signed 64-bit range
      {kPageSize, 0, 2 * kPageSize, kIoTransfer},   // reaches past the end: a short read
      {8 * kPageSize, 0, kPageSize, kIoTransfer},   // wholly past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_->Read(c.offset, buf.get() + c.buffer_shift, c.size), c.expected)
        << "offset " << c.offset << " shift " << c.buffer_shift << " size " << c.size;
  }
  EXPECT_EQ(file_->Write(100, buf.get(), kPageSize), kIoTransfer);
  EXPECT_EQ(file_->Write(uint64_t{1} << 63, buf.get(), kPageSize), kIoPosition);
}

TEST_P(PageFileRules, WritesReadBackAndSizeFollowsEnd) {
  Aligned out = AlignedPages(2, 0x5A);
  // One differing byte in the second page lets the comparison catch swapped or repeated pages.
  out.get()[kPageSize + 7] = 0x11;
  // Starting after three unwritten pages and adding two puts the end at five.
  ASSERT_EQ(file_->Write(3 * kPageSize, out.get(), 2 * kPageSize), kIoOk);
  uint64_t size = 0;
  ASSERT_EQ(file_->GetSize(size), 0);
  EXPECT_EQ(size, 5 * kPageSize);
  Aligned in = AlignedPages(2, 0);
  ASSERT_EQ(file_->Read(3 * kPageSize, in.get(), 2 * kPageSize), kIoOk);
  EXPECT_EQ(std::memcmp(in.get(), out.get(), 2 * kPageSize), 0);
  // The hole before the written pages reads as zeros.
  ASSERT_EQ(file_->Read(0, in.get(), kPageSize), kIoOk);
  EXPECT_EQ(in.get()[0], 0);

  // Grows the file without writing: 4096 + 10 * 262144 is 2,625,536 bytes, which GetSize must
  // report exactly.
  ASSERT_EQ(file_->SetSize(4096 + 10 * 262144), kIoOk);
  ASSERT_EQ(file_->GetSize(size), 0);
  EXPECT_EQ(size, 4096u + 10 * 262144);
  EXPECT_EQ(file_->SetSize(uint64_t{1} << 63), kIoPosition);
  // The fourth page remains and the fifth is cut off, so the two-page read falls one page short.
  ASSERT_EQ(file_->SetSize(4 * kPageSize), kIoOk);
  EXPECT_EQ(file_->Read(3 * kPageSize, in.get(), 2 * kPageSize), kIoTransfer);
}

// The generator names the variants Disk and Memory in test output, where gtest would otherwise
// number them.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, PageFileRules, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

}  // namespace
