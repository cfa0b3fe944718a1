// The store is opened by one File at a time. The store file is locked as well as its lock file:
// another name for the same store (a symbolic or a hard link, each with a lock file of its own)
// is refused like a second opener of the same name, in this process and in another, and keeps
// no handle to write through.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

using store_builder::StoreBuilder;

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 5;

void MakeStore(const std::filesystem::path& path) { StoreBuilder(C, 4, kId).WriteTo(path); }

// The name a second opener gives: the store's own, or a link made to it.
struct LinkCase {
  const char* name;
  void (*make)(const std::filesystem::path& target, const std::filesystem::path& link);
};

const LinkCase kLinks[] = {
    {"the same name", nullptr},
    {"symbolic link", [](const auto& target, const auto& link) { std::filesystem::create_symlink(target, link); }},
    {"hard link", [](const auto& target, const auto& link) { std::filesystem::create_hard_link(target, link); }},
};

// Makes the store and the second opener's name for it.
std::filesystem::path MakeStoreAndName(const test_support::TempDir& dir, const LinkCase& c) {
  MakeStore(dir / "store");
  if (c.make == nullptr) return dir / "store";
  c.make(dir / "store", dir / "other");
  return dir / "other";
}

TEST(FileLock, ASecondOpenerIsRefusedByAnyNameWhileTheStoreIsOpen) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::filesystem::path other = MakeStoreAndName(dir, c);
    librecorder::File first(0);
    ASSERT_EQ(first.Init(dir / "store", 0, C, kId).code, 0);
    librecorder::File second(0);
    EXPECT_EQ(second.Init(other, 0, C, kId).code, librecorder::kInitLocked);
    uint8_t* page = static_cast<uint8_t*>(std::aligned_alloc(4096, 4096));
    EXPECT_EQ(second.Write(4096, page, 4096), librecorder::kIoTransfer) << "no handle left to write through";
    std::free(page);
    // Either way round.
    librecorder::File third(0);
    first.Close();
    ASSERT_EQ(second.Init(other, 0, C, kId).code, 0);
    EXPECT_EQ(third.Init(dir / "store", 0, C, kId).code, librecorder::kInitLocked);
    second.Close();
    EXPECT_EQ(third.Init(dir / "store", 0, C, kId).code, 0);
  }
}

TEST(FileLock, AnotherProcessIsRefusedByAnyNameUntilTheStoreCloses) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::filesystem::path other = MakeStoreAndName(dir, c);
    const auto child_init = [&] {
      const pid_t pid = ::fork();
      if (pid == 0) {
        librecorder::File file(0);
        _exit(file.Init(other, 0, C, kId).code);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    librecorder::File first(0);
    ASSERT_EQ(first.Init(dir / "store", 0, C, kId).code, 0);
    EXPECT_EQ(child_init(), librecorder::kInitLocked);
    first.Close();
    EXPECT_EQ(child_init(), 0);
  }
}

TEST(FileLock, DestructorReleasesTheLock) {
  test_support::TempDir dir;
  MakeStore(dir / "store");
  {
    librecorder::File first(0);
    ASSERT_EQ(first.Init(dir / "store", 0, C, kId).code, 0);
  }
  librecorder::File second(0);
  EXPECT_EQ(second.Init(dir / "store", 0, C, kId).code, 0);
}

TEST(FileLock, TheLockFileStaysByTheNameGiven) {
  test_support::TempDir dir;
  MakeStore(dir / "store");
  std::filesystem::create_symlink(dir / "store", dir / "other");
  {
    librecorder::File file(0);
    ASSERT_EQ(file.Init(dir / "other", 0, C, kId).code, 0);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "other.lock"));
  EXPECT_FALSE(std::filesystem::exists(dir / "store.lock"));
}

}  // namespace
