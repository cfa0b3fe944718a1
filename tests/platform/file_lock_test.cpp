/*
 * Checks that a FileLock excludes other opens of the same lock file, within one process and across
 * fork, and that opening one leaves existing content alone. TryLock gives 0 when the lock is taken
 * and EAGAIN when another handle holds it, until that handle unlocks.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir/temp_dir.h"

namespace {

// gtest's fatal assertions need a void function, so a failed open is only recorded here and the
// caller receives the null pointer.
std::unique_ptr<platform::FileLock> OpenLock(const std::filesystem::path& path) {
  int error = 0;
  auto lock = platform::FileLock::Open(path, error);
  EXPECT_TRUE(lock) << error;
  return lock;
}

TEST(FileLock, SecondHandleInTheSameProcessIsRefused) {
  test_support::TempDir dir;
  auto first = OpenLock(dir / "s.lock");
  auto second = OpenLock(dir / "s.lock");
  ASSERT_EQ(first->TryLock(), 0);
  EXPECT_EQ(second->TryLock(), EAGAIN);
  first->Unlock();
  EXPECT_EQ(second->TryLock(), 0);
}

TEST(FileLock, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  test_support::TempDir dir;
  auto first = OpenLock(dir / "s.lock");
  ASSERT_EQ(first->TryLock(), 0);
  const int fd = ::open((dir / "s.lock").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);  // would drop a per-process POSIX record lock
  auto second = OpenLock(dir / "s.lock");
  EXPECT_EQ(second->TryLock(), EAGAIN);
}

TEST(FileLock, AnotherProcessIsRefusedUntilReleased) {
  test_support::TempDir dir;
  auto lock = OpenLock(dir / "s.lock");
  ASSERT_EQ(lock->TryLock(), 0);
  // The child opens the path anew instead of using the inherited handle, and hands back the errno
  // value as its exit status. 100 stands for a failed open, -1 for a child that did not exit
  // normally.
  const auto child_try = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int error = 0;
      auto other = platform::FileLock::Open(dir / "s.lock", error);
      // _exit runs no destructors, so the child does not remove the parent's temporary directory.
      _exit(other ? other->TryLock() : 100);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(child_try(), EAGAIN);
  lock->Unlock();
  EXPECT_EQ(child_try(), 0);
}

TEST(FileLock, ExistingContentIsKeptAndSymbolicLinksAreRefused) {
  test_support::TempDir dir;
  {
    std::ofstream(dir / "target") << "precious";
  }
  std::filesystem::create_symlink(dir / "target", dir / "s.lock");
  int error = 0;
  EXPECT_FALSE(platform::FileLock::Open(dir / "s.lock", error));
  EXPECT_EQ(error, ELOOP);

  {
    std::ofstream(dir / "t.lock") << "left alone";
  }
  auto lock = OpenLock(dir / "t.lock");
  // "left alone" has 10 characters and "precious" has 8; an open that truncated would give 0.
  EXPECT_EQ(std::filesystem::file_size(dir / "t.lock"), 10u);
  EXPECT_EQ(std::filesystem::file_size(dir / "target"), 8u);
}

}  // namespace
