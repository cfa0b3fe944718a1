#include "platform/direct_file.h"

#include <fcntl.h>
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
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t byte = 0;
  EXPECT_EQ(::pread(fd, &byte, 1, kPageSize + 100), 1);
  EXPECT_EQ(byte, 0x42);
  ::close(fd);
}

}  // namespace
