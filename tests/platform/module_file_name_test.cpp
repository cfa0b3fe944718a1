/*
 * Checks that GetModuleFileNameA gives the running program's path with the Windows rules for
 * truncation and errors. The expected path comes from the /proc/self/exe link, so the tests hold
 * wherever the program lies. The long path test starts this program again from a deep folder, with
 * FullPathFits alone selected, and judges by the exit status.
 */
#include "platform/module_file_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

std::string OwnPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(ModuleFileNameTest, FullPathFits) {
  // LongPathIsReadWhole also runs this test from a path of more than 600 characters, so the buffer
  // must stay larger than that.
  char buffer[4096];
  const platform::DWORD length = platform::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), OwnPath());
  EXPECT_EQ(length, OwnPath().size());
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
}

TEST(ModuleFileNameTest, TruncationIsReported) {
  const std::string own = OwnPath();
  ASSERT_GT(own.size(), 4u);
  // A truncated call returns the size it was given. For a path of 20 characters, size 21 returns
  // 20 with success, while size 20 also returns 20 but stores 19 characters and a null, so only
  // the error tells the two apart.
  struct Case {
    platform::DWORD size;
    platform::DWORD result;
    std::string text;
    platform::DWORD error;
  } cases[] = {
      {static_cast<platform::DWORD>(own.size() + 1), static_cast<platform::DWORD>(own.size()), own,
       platform::ERROR_SUCCESS},
      {static_cast<platform::DWORD>(own.size()), static_cast<platform::DWORD>(own.size()),
       own.substr(0, own.size() - 1), platform::ERROR_INSUFFICIENT_BUFFER},
      {4, 4, own.substr(0, 3), platform::ERROR_INSUFFICIENT_BUFFER},
      {1, 1, "", platform::ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    // The spare bytes hold 'X', so a write just past the stated size shows at index c.size.
    std::string buffer(c.size + 8, 'X');
    EXPECT_EQ(platform::GetModuleFileNameA(nullptr, buffer.data(), c.size), c.result) << c.size;
    EXPECT_EQ(std::string(buffer.c_str()), c.text) << c.size;
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer, size " << c.size;
    EXPECT_EQ(platform::GetLastError(), c.error) << c.size;
  }
  char none = 'X';
  // Size 0 leaves no room even for the terminating null, so the byte must stay untouched.
  EXPECT_EQ(platform::GetModuleFileNameA(nullptr, &none, 0), 0u);
  EXPECT_EQ(none, 'X');
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INSUFFICIENT_BUFFER);
}

TEST(ModuleFileNameTest, OtherModulesHaveNoName) {
  char buffer[64] = {};
  // The buffer's own address serves as a non-null handle that belongs to no module.
  EXPECT_EQ(platform::GetModuleFileNameA(reinterpret_cast<platform::HMODULE>(&buffer), buffer, sizeof buffer), 0u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_MOD_NOT_FOUND);
}

}  // namespace

namespace {

// The link is read whole however long it is: a copy of this test program at a path of more
// than 600 characters reports exactly that path.
TEST(ModuleFileNameTest, LongPathIsReadWhole) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "module-name-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path top = pattern;
  fs::path deep = top;
  // Spread over six folders because common Linux file systems limit one path component to 255
  // bytes.
  for (int i = 0; i < 6; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path copy = deep / "copy";
  std::error_code error;
  // A hard link gives the program a second real path, whereas a symbolic link would be resolved to
  // the first. Linking fails across file systems, and then the file is copied.
  fs::create_hard_link(OwnPath(), copy, error);
  if (error) fs::copy_file(OwnPath(), copy);
  // Appended in place: GCC 12 warns falsely (-Wrestrict) on a literal + std::string temporary.
  std::string command = "'";
  command.append(copy.string()).append("' --gtest_filter=ModuleFileNameTest.FullPathFits >/dev/null 2>&1");
  EXPECT_EQ(std::system(command.c_str()), 0);
  fs::remove_all(top);
}

}  // namespace
