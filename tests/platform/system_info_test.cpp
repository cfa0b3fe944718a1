/*
 * Checks Windows-style system queries against what POSIX reports for the same machine. The
 * recurring theme is the size parameter, which takes the buffer size in and gives the needed or
 * written length back, and whose count includes the terminator in some cases only.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using namespace platform;

TEST(ComputerName, TwoCallPattern) {
  DWORD size = 0;
  EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsHostname, nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(size, std::string(host).size() + 1);
  std::string buffer(size, 'x');
  // The call overwrites its size argument, so a copy is used and the true size stays available for
  // the next call.
  DWORD small = size - 1;
  EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsHostname, buffer.data(), &small));
  EXPECT_EQ(small, size);
  ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsHostname, buffer.data(), &size));
  EXPECT_EQ(size, std::string(host).size());  // without the NUL on success
  EXPECT_STREQ(buffer.c_str(), host);
}

TEST(UserName, TooSmallABufferReportsTheSize) {
  char buffer[257] = {};
  DWORD size = 1;
  EXPECT_FALSE(GetUserNameA(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  DWORD needed = size;
  ASSERT_GT(needed, 1u);
  size = sizeof buffer;
  ASSERT_TRUE(GetUserNameA(buffer, &size));
  // Unlike the host name query, success here still counts the terminator, so both calls give the
  // same number.
  EXPECT_EQ(size, needed);  // with the NUL
  EXPECT_EQ(std::string(buffer).size() + 1, needed);
}

TEST(EnvironmentBlock, EndsWithAnEmptyEntry) {
  LPSTR block = GetEnvironmentStringsA();
  ASSERT_NE(block, nullptr);
  size_t count = 0;
  const char* entry = block;
  // Entries lie one after another, each with its own terminator, so "A=1", "B=2" and a closing
  // empty entry count as 2. The step is the entry's length plus one.
  for (; *entry != '\0'; entry += std::string(entry).size() + 1) ++count;
  size_t expected = 0;
  for (char** e = environ; *e != nullptr; ++e) ++expected;
  EXPECT_EQ(count, expected);
  EXPECT_TRUE(FreeEnvironmentStringsA(block));
}

TEST(Volumes, BufferTooSmall) {
  char tiny[2] = {};
  EXPECT_FALSE(GetVolumePathNameA("/proc/self", tiny, sizeof tiny));  // "/proc" needs 6
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Two bytes are exactly enough for "/" and its terminator.
  char root[2] = {};
  EXPECT_TRUE(GetVolumePathNameA("/", root, sizeof root));
  EXPECT_STREQ(root, "/");
}

TEST(DiskSpace, FreeToCallerNeverExceedsFree) {
  ULARGE_INTEGER available{}, total{}, free_bytes{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("/", &available, &total, &free_bytes));
  // Space reserved for privileged users counts as free but is not available to the caller, so the
  // first figure may be smaller.
  EXPECT_LE(available.QuadPart, free_bytes.QuadPart);
  EXPECT_LE(free_bytes.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExA("/no/such/dir", &available, &total, &free_bytes));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
