/*
 * Checks what the library reports about its surroundings: system version, machine and user names,
 * environment, folders, mount points and free space, and also that a process can be tied to the
 * life of its owner. Version mapping and path comparison run from tables, while the other tests
 * take their expected values from system calls or from paths such as /proc. The final test forks
 * an owner and a sleeper and uses pipes to fix the order of events between them.
 */
#include "utility/os_info.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/job_object.h"

namespace {

namespace fs = std::filesystem;
using utility::OPERATINGSYSTEM;

TEST(OperatingSystem, VersionsMapByTheTable) {
  // Product 1 selects the workstation result. Both 2 and 3 count as a server, as {6, 3, 2} and {6,
  // 2, 3} give 9.
  constexpr uint8_t ws = 1, server = 3;
  struct Case {
    uint32_t major, minor;
    uint8_t product;
    uint16_t suite;
    uint32_t expected;
  } cases[] = {
      {10, 0, ws, 0, 0},     {10, 0, server, 0, 8},  {10, 1, ws, 0, 6},
      {6, 3, ws, 0, 1},      {6, 2, ws, 0, 1},       {6, 2, server, 0, 9},
      {6, 3, 2, 0, 9},       {6, 1, ws, 0, 2},       {6, 1, server, 0, 10},
      {6, 0, ws, 0, 3},      {6, 0, server, 0, 10},  {6, 4, ws, 0, 6},
      {5, 2, ws, 0x8000, 7}, {5, 2, server, 0x8000, 7}, {5, 2, ws, 0, 4},
      {5, 2, server, 0, 11}, {5, 1, server, 0, 4},   {5, 1, ws, 0, 4},
      {5, 0, ws, 0, 5},      {5, 3, ws, 0, 6},       {4, 0, ws, 0, 6},
      {11, 0, ws, 0, 6},
  };
  // Versions match exactly, not as "at least": 10.1, 6.4, 5.3 and 11.0 all fall to 6. For 5.2 the
  // suite value 0x8000 wins over the product and gives 7; without it the product chooses 4 or 11.
  for (const auto& c : cases) {
    // The product is cast to int for the message, because a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(static_cast<uint32_t>(utility::OperatingSystemOf(c.major, c.minor, c.product, c.suite)),
              c.expected)
        << c.major << "." << c.minor << " product " << int(c.product) << " suite " << c.suite;
  }
}

TEST(OperatingSystem, ThisBuildReportsLinux) {
  OPERATINGSYSTEM os = utility::GetOperatingSystem();
  EXPECT_EQ(os, OPERATINGSYSTEM::LINUX);
  EXPECT_TRUE(utility::IsLinux(os));
  EXPECT_FALSE(utility::IsWindows(os));
  EXPECT_EQ(utility::ToString(os), "Linux");
}

TEST(OperatingSystem, TextsAndChecks) {
  // The index is the enum value. A null entry marks a valid value without display text, for which
  // ToString must throw.
  const char* texts[] = {"Windows 10", "Windows 8", "Windows 7", "Windows Vista", "Windows XP",
                         nullptr, "Unknown Windows", nullptr, nullptr, nullptr, nullptr, nullptr,
                         "Linux"};
  for (int32_t value = 0; value <= 12; ++value) {
    auto os = utility::ToOperatingSystem(value);
    ASSERT_TRUE(os.has_value()) << value;
    EXPECT_EQ(static_cast<int32_t>(*os), value);
    // The Windows values are 0 to 11 without a gap, including the ones that have no text.
    EXPECT_EQ(utility::IsWindows(*os), value <= 11) << value;
    EXPECT_EQ(utility::IsLinux(*os), value == 12) << value;
    EXPECT_EQ(utility::HasDisplayText(*os), texts[value] != nullptr) << value;
    if (texts[value] != nullptr) {
      EXPECT_EQ(utility::ToString(*os), texts[value]);
      EXPECT_EQ(&utility::ToString(*os), &utility::ToString(*os));  // one constant text
    } else {
      // Written out instead of using EXPECT_THROW because the message is checked as well.
      try {
        utility::ToString(*os);
        ADD_FAILURE() << value << " has no text but did not throw";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid OPERATINGSYSTEM");
      }
    }
  }
  EXPECT_FALSE(utility::ToOperatingSystem(13).has_value());
  EXPECT_FALSE(utility::ToOperatingSystem(-1).has_value());
  // As a signed number this value is -1, so a signed test for "at most 11" would take it for
  // Windows.
  EXPECT_FALSE(utility::IsWindows(static_cast<OPERATINGSYSTEM>(0xFFFFFFFFu)));
  EXPECT_FALSE(utility::HasDisplayText(static_cast<OPERATINGSYSTEM>(13)));
  EXPECT_THROW(utility::ToString(static_cast<OPERATINGSYSTEM>(13)), std::runtime_error);
}

TEST(OperatingSystem, BuildTexts) {
  EXPECT_FALSE(utility::GetArchitecture().empty());
  EXPECT_FALSE(utility::GetCompiler().empty());
#if defined(__x86_64__)
  EXPECT_EQ(utility::GetArchitecture(), "x64");
#endif
}

TEST(MachineNames, ComputerAndUser) {
  char host[256] = {};
  // One byte is held back so that the zeroed buffer still ends in a terminator if the name fills
  // it.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string expected = host;
  // Only the part before the first dot is expected; without a dot, find returns npos and the whole
  // name stays.
  expected = expected.substr(0, expected.find('.'));
  EXPECT_EQ(utility::GetComputerName(), expected);
  // A user without a passwd entry (some containers) has no name.
  const passwd* entry = getpwuid(geteuid());
  EXPECT_EQ(utility::GetUserName(), entry != nullptr ? entry->pw_name : "");
}

TEST(Environment, EveryEntryWholeAndInOrder) {
  // The value starts with '=' and holds another one, so code that splits entries and joins them
  // again would be caught if it lost a separator.
  ASSERT_EQ(setenv("QUARVEX_TEST_ENTRY", "=a=b c", 1), 0);
  std::vector<std::string> entries = utility::GetEnvironmentVariables();
  std::vector<std::string> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  EXPECT_EQ(entries, expected);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "QUARVEX_TEST_ENTRY==a=b c"), entries.end());
}

TEST(Folders, CommonAppDataFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_DIRS");
  // Copied at once, since the setenv calls below may invalidate the pointer from getenv.
  std::string saved = old != nullptr ? old : "";
  ASSERT_EQ(setenv("XDG_DATA_DIRS", "relative/ignored:/srv/share:/usr/share", 1), 0);
  // The relative entry is skipped and the first absolute one wins, although /usr/share follows.
  EXPECT_EQ(utility::GetCommonAppDataPath(), fs::path("/srv/share"));
  ASSERT_EQ(unsetenv("XDG_DATA_DIRS"), 0);
  EXPECT_EQ(utility::GetCommonAppDataPath(), fs::path("/usr/local/share"));
  ASSERT_EQ(setenv("XDG_DATA_DIRS", ("/" + std::string(300, 'x')).c_str(), 1), 0);
  EXPECT_EQ(utility::GetCommonAppDataPath(), fs::path());  // longer than MAX_PATH
  // A variable that was unset is removed again instead of being left as an empty string, which is
  // a different state.
  if (old != nullptr) {
    setenv("XDG_DATA_DIRS", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_DIRS");
  }
}

TEST(Folders, VolumeOfAPathIsItsMountPoint) {
  EXPECT_EQ(utility::GetVolumePathName("/"), fs::path("/"));
  // /proc is a mount of its own on Linux, so its files must not be reported as lying on "/". The
  // next check shows that a path that does not exist still finds its mount.
  EXPECT_EQ(utility::GetVolumePathName("/proc/self/status"), fs::path("/proc"));
  EXPECT_EQ(utility::GetVolumePathName("/proc/no/such/file"), fs::path("/proc"));
  fs::path temp = fs::temp_directory_path();
  fs::path volume = utility::GetVolumePathName(temp / "missing.file");
  ASSERT_FALSE(volume.empty());
  EXPECT_TRUE(fs::is_directory(volume));
  // The temporary folder may be reached through a symbolic link, so it is resolved before it is
  // compared with the mount point.
  EXPECT_TRUE(utility::IsSubPath(volume, fs::canonical(temp)));
}

TEST(Paths, IsSubPathTable) {
  struct Case {
    const char* base;
    const char* path;
    bool expected;
  } cases[] = {
      {"/a", "/a/b/../c", true}, {"/a/b", "/a", false},   {"/a", "/a", true},
      {"/a/", "/a", true},       {"/a", "/a/", true},     {"/A", "/a", false},
      {"/a", "/ab", false},      {"/", "/x/y", true},     {"/a/b", "/a/b/./c/..", true},
      {"/a/b", "/a/c/../b/d", true}, {"/a/b", "/a/c", false},
  };
  // Paths are compared by whole components after "." and ".." are resolved: /ab is not below /a,
  // and /a/c/../b/d counts as /a/b/d. A path lies below itself, a trailing slash changes nothing,
  // and letter case matters.
  for (const auto& c : cases) {
    EXPECT_EQ(utility::IsSubPath(c.base, c.path), c.expected) << c.base << " " << c.path;
  }
  fs::path cwd = fs::current_path();
  // A relative path is taken from the current directory.
  EXPECT_TRUE(utility::IsSubPath(cwd, "relative/child"));
}

TEST(Disk, FreeSpaceOfADirectory) {
  utility::DiskSpace space = utility::GetDiskFreeSpace(fs::temp_directory_path().string());
  EXPECT_EQ(space.result, 0);
  EXPECT_GT(space.freebytes, 0u);
  space = utility::GetDiskFreeSpace("/no/such/directory");
  // A path that is not there and a path that is no directory share result 2, and the free byte
  // count stays 0.
  EXPECT_EQ(space.result, 2);
  EXPECT_EQ(space.freebytes, 0u);
  space = utility::GetDiskFreeSpace("/proc/self/status");  // a file, not a directory
  EXPECT_EQ(space.result, 2);
}

TEST(KillOnClose, NullProcessFailsAtAssignment) {
  // A null process gets as far as the assignment step, whose failure has its own code, 3.
  EXPECT_EQ(utility::KillOnClose(nullptr), 3);
}

// The owner (a child of the test) puts a sleeping process of its own into a job and then ends
// abruptly; the sleeper must end with it.
TEST(KillOnClose, ProcessEndsWithItsOwner) {
  // `report` carries the result and the sleeper's process id to the test; `go` holds the owner in
  // place until the test has what it needs.
  int report[2], go[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    close(report[0]);
    close(go[1]);
    pid_t sleeper = fork();
    if (sleeper == 0) {
      // The sleeper drops its copies of the pipe ends. If it kept report[1], the test's read would
      // wait forever should the owner die before reporting.
      close(report[1]);
      close(go[0]);
      // pause returns after a handled signal, so it is called in a loop.
      for (;;) pause();
    }
    platform::HANDLE process = platform::OpenProcess(platform::PROCESS_ALL_ACCESS, 0,
                                                     static_cast<platform::DWORD>(sleeper));
    int result = utility::KillOnClose(process);
    int message[2] = {result, sleeper};
    (void)!write(report[1], message, sizeof message);
    // Nothing is ever written to `go`, so the owner blocks here with its handles open until it is
    // killed. Should the test end first, the closed pipe wakes it.
    char byte;
    (void)!read(go[0], &byte, 1);
    // _exit skips the exit handlers and buffers copied from the test process by fork.
    _exit(0);
  }
  close(report[1]);
  close(go[0]);
  int message[2] = {-1, -1};
  ASSERT_EQ(read(report[0], message, sizeof message), static_cast<ssize_t>(sizeof message));
  EXPECT_EQ(message[0], 0);
  // The sleeper is not a child of the test, so waitpid cannot watch it. A pidfd can, and because
  // it is opened while the owner still lives, a later reuse of the process id cannot mislead the
  // check.
  int sleeper_fd = static_cast<int>(syscall(SYS_pidfd_open, message[1], 0));
  ASSERT_GE(sleeper_fd, 0);
  kill(owner, SIGKILL);  // no chance to clean up: the kernel closes its handles
  // Reaps the owner, so from here on it is certainly gone.
  waitpid(owner, nullptr, 0);
  pollfd fd{sleeper_fd, POLLIN, 0};
  // A pidfd becomes readable when its process ends, so 1 means the sleeper is gone and 0 means
  // that 20 seconds passed without that.
  EXPECT_EQ(poll(&fd, 1, 20000), 1) << "the sleeper outlived its owner";
  // If the check failed, the sleeper is ended here so that it does not outlive the test run.
  if (fd.revents == 0) syscall(SYS_pidfd_send_signal, sleeper_fd, SIGKILL, nullptr, 0);
  close(sleeper_fd);
  close(report[0]);
  close(go[1]);
}

}  // namespace
