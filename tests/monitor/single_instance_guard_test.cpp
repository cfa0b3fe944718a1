#include "monitor/single_instance_guard.h"

#include <gtest/gtest.h>

#include "private_ipc.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

TEST(SingleInstanceGuardTest, KeysAreHexSha1OfKeyAndSuffix) {
  const QString semaphore = monitor::SingleInstanceGuard::MakeKey("Quarvex Server Monitor", "semaphore");
  const QString memory = monitor::SingleInstanceGuard::MakeKey("Quarvex Server Monitor", "sharedmemory");
  EXPECT_EQ(semaphore, "27f06c0140a79a1c5c4bd537cbcd339fa4cf10b3");
  EXPECT_EQ(memory, "4bd066d528396a6862bc5cf4bdc5747d711bb86b");
  // UTF-8 bytes of both parts.
  EXPECT_EQ(monitor::SingleInstanceGuard::MakeKey(QString::fromUtf8("\xc3\xa9"), ""),
            monitor::SingleInstanceGuard::MakeKey("", QString::fromUtf8("\xc3\xa9")));
}

// Each case claims its own key, with Qt's key files in a private TMPDIR; the System V objects
// left behind (also by a killed child) are removed at the end.
class SingleInstanceGuardProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::PrivateIpcNamespace();
    std::string pattern = (fs::temp_directory_path() / "guard-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("TMPDIR", dir_.c_str(), 1);
    key_ = QString("Quarvex Server Monitor test %1 %2").arg(::getpid()).arg(std::random_device{}());
  }
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      const key_t ipckey = ::ftok(entry.path().c_str(), 'Q');
      if (name.rfind("qipc_systemsem_", 0) == 0) {
        const int id = ::semget(ipckey, 0, 0);
        if (id >= 0) ::semctl(id, 0, IPC_RMID);
      } else if (name.rfind("qipc_sharedmemory_", 0) == 0) {
        const int id = ::shmget(ipckey, 0, 0);
        if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
      }
    }
    fs::remove_all(dir_);
  }

  // A child process that claims the guard, reports the claim and holds it until it is killed
  // or told to exit.
  struct Holder {
    pid_t pid = -1;
    int report = -1;  // read: one byte, 1 claimed, 0 refused
    int control = -1;  // write: close to make the child exit normally
  };

  Holder StartHolder() {
    int report[2];
    int control[2];
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(control), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      ::close(control[1]);
      int code = 0;
      {
        monitor::SingleInstanceGuard guard(key_);
        const char claimed = guard.TryClaim() ? 1 : 0;
        if (::write(report[1], &claimed, 1) != 1) code = 2;
        char byte;
        while (::read(control[0], &byte, 1) > 0) {
        }
      }
      ::_exit(code);
    }
    ::close(report[1]);
    ::close(control[0]);
    return Holder{pid, report[0], control[1]};
  }

  static bool Claimed(const Holder& holder) {
    char claimed = 0;
    return ::read(holder.report, &claimed, 1) == 1 && claimed == 1;
  }

  static int Finish(Holder& holder, bool kill) {
    if (kill) ::kill(holder.pid, SIGKILL);
    ::close(holder.control);
    ::close(holder.report);
    int status = 0;
    ::waitpid(holder.pid, &status, 0);
    return status;
  }

  fs::path dir_;
  QString key_;
};

TEST_F(SingleInstanceGuardProcessTest, SecondInstanceIsRefusedWhileTheFirstRuns) {
  Holder first = StartHolder();
  ASSERT_TRUE(Claimed(first));
  {
    monitor::SingleInstanceGuard second(key_);
    EXPECT_FALSE(second.TryClaim());
  }
  // Refusing leaves the first instance's claim as it was.
  {
    monitor::SingleInstanceGuard third(key_);
    EXPECT_FALSE(third.TryClaim());
  }
  const int status = Finish(first, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  monitor::SingleInstanceGuard next(key_);
  EXPECT_TRUE(next.TryClaim());
}

TEST_F(SingleInstanceGuardProcessTest, KilledInstanceDoesNotLockOutTheNext) {
  Holder first = StartHolder();
  ASSERT_TRUE(Claimed(first));
  const int status = Finish(first, true);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Its segment is still there, with nobody attached; the next start takes over at once.
  monitor::SingleInstanceGuard next(key_);
  EXPECT_TRUE(next.TryClaim());
  Holder later = StartHolder();
  EXPECT_FALSE(Claimed(later));
  Finish(later, false);
}

TEST_F(SingleInstanceGuardProcessTest, OneClaimPerKeyInOneProcessToo) {
  monitor::SingleInstanceGuard first(key_);
  ASSERT_TRUE(first.TryClaim());
  monitor::SingleInstanceGuard second(key_);
  EXPECT_FALSE(second.TryClaim());
  monitor::SingleInstanceGuard other(key_ + " other");
  EXPECT_TRUE(other.TryClaim());
}

}  // namespace
