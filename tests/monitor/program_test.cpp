// The whole program, started as a process (offscreen).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <filesystem>

#include "private_ipc.h"
#include "qt_application.h"

namespace {

namespace fs = std::filesystem;

// Each case has its own TMPDIR (where the guard's key files live, so its own guard) and its
// own configuration folder.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::PrivateIpcNamespace();
    std::string pattern = (fs::temp_directory_path() / "program-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    fs::create_directories(top_ / "tmp");
    fs::create_directories(top_ / "runtime");
    fs::permissions(top_ / "runtime", fs::perms::owner_all);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("TMPDIR", QString::fromStdString((top_ / "tmp").string()));
    environment_.insert("XDG_CONFIG_HOME", QString::fromStdString((top_ / "config").string()));
    environment_.insert("XDG_RUNTIME_DIR", QString::fromStdString((top_ / "runtime").string()));
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    // Never the machine's service manager.
    environment_.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString("unix:path=" + (top_ / "no-bus").string()));
  }
  void TearDown() override {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
    // What a killed instance left behind.
    for (const auto& entry : fs::directory_iterator(top_ / "tmp")) {
      const std::string name = entry.path().filename().string();
      const key_t key = ::ftok(entry.path().c_str(), 'Q');
      if (name.rfind("qipc_systemsem_", 0) == 0) {
        const int id = ::semget(key, 0, 0);
        if (id >= 0) ::semctl(id, 0, IPC_RMID);
      } else if (name.rfind("qipc_sharedmemory_", 0) == 0) {
        const int id = ::shmget(key, 0, 0);
        if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
      }
    }
    fs::remove_all(top_);
  }

  QProcess& Start() {
    processes_.push_back(std::make_unique<QProcess>());
    QProcess& process = *processes_.back();
    process.setProcessEnvironment(environment_);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(QUARVEX_MONITOR_PROGRAM), QStringList());
    EXPECT_TRUE(process.waitForStarted(10000));
    return process;
  }

  // True once `process` holds the claim: the guard's segment exists, made by that process.
  bool WaitForClaim(const QProcess& process) {
    const auto pid = static_cast<pid_t>(process.processId());
    return testsupport::WaitFor([&] {
      for (const auto& entry : fs::directory_iterator(top_ / "tmp")) {
        if (entry.path().filename().string().rfind("qipc_sharedmemory_", 0) != 0) continue;
        const int id = ::shmget(::ftok(entry.path().c_str(), 'Q'), 0, 0);
        shmid_ds status{};
        if (id >= 0 && ::shmctl(id, IPC_STAT, &status) == 0 && status.shm_cpid == pid && status.shm_nattch > 0) {
          return true;
        }
      }
      return false;
    });
  }

  fs::path top_;
  QProcessEnvironment environment_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(ProgramTest, SecondStartExitsWithOneAndAKilledFirstDoesNotLockOut) {
  testsupport::App();
  QProcess& first = Start();
  ASSERT_TRUE(WaitForClaim(first));
  QProcess& second = Start();
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(first.state(), QProcess::Running);

  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(10000));
  QProcess& third = Start();
  ASSERT_TRUE(WaitForClaim(third));
  // A fourth is refused while the third runs on.
  QProcess& fourth = Start();
  ASSERT_TRUE(fourth.waitForFinished(30000));
  EXPECT_EQ(fourth.exitCode(), 1);
  EXPECT_EQ(third.state(), QProcess::Running);
}

}  // namespace
