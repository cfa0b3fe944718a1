// The whole program, started as a process (offscreen).

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QtDBus/QDBusConnection>

#include "private_ipc.h"
#include "qt_application.h"
#include "scoped_disposition.h"
#include "support/fake_systemd/dbus_daemon.h"
#include "support/fake_systemd/fake_systemd.h"
#include "tray_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

  // The System V keys of the guard's objects, taken while they exist: Qt derives them from its
  // key files, which go with the objects.
  std::vector<key_t> GuardKeys() const {
    std::vector<key_t> keys;
    for (const auto& entry : fs::directory_iterator(top_ / "tmp")) {
      if (entry.path().filename().string().rfind("qipc_", 0) == 0) keys.push_back(::ftok(entry.path().c_str(), 'Q'));
    }
    return keys;
  }

  // What is left of the guard: key files, semaphores and segments of `keys`.
  std::vector<std::string> GuardLeft(const std::vector<key_t>& keys) const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(top_ / "tmp")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("qipc_", 0) == 0) left.push_back("file " + name);
    }
    for (const key_t key : keys) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%#x", static_cast<unsigned>(key));
      if (::semget(key, 0, 0) >= 0) left.push_back(std::string("semaphore ") + hex);
      if (::shmget(key, 0, 0) >= 0) left.push_back(std::string("segment ") + hex);
    }
    return left;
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

// On a desktop the tray menu is the program's only way out. Under an X server of its own, with
// a tray host on a private session bus, Qt exports the menu over D-Bus, where the test picks
// entries as a desktop's tray does: "Load on Startup" (the menu is rebuilt with the entry
// checked), then "Exit", which ends the program with 0.
TEST_F(ProgramTest, TrayMenuOverDBusAndExitEndsWithZero) {
  testsupport::App();
  fake_systemd::DbusDaemon bus;
  testsupport::Xvfb xvfb;
  QDBusConnection connection =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("tray-host"));
  ASSERT_TRUE(connection.isConnected());
  {
    testsupport::StatusNotifierWatcher watcher(connection);
    ASSERT_TRUE(watcher.registered());
    environment_.insert("QT_QPA_PLATFORM", "xcb");
    // The monitor draws nothing with OpenGL, but Qt's xcb platform loads a GL integration, and
    // with it whatever GL driver the machine has; some keep memory that LeakSanitizer reports at
    // exit. Without the integration the exit code depends on the monitor alone.
    environment_.insert("QT_XCB_GL_INTEGRATION", "none");
    environment_.insert("DISPLAY", xvfb.display());
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"}) {
      environment_.remove(name);
    }
    QProcess& program = Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !watcher.items().empty(); }, std::chrono::seconds(30)));
    const QString service = watcher.items().front();
    auto find = [&](const char* label, const std::function<bool(const testsupport::MenuItem&)>& ready) {
      std::optional<testsupport::MenuItem> item;
      testsupport::WaitFor(
          [&] {
            item = testsupport::FindMenuItem(connection, service, QString::fromLatin1(label));
            return item && ready(*item);
          },
          std::chrono::seconds(30));
      return item && ready(*item) ? item->id : -1;
    };
    auto checked = [](const testsupport::MenuItem& item) {
      return item.properties.value(QStringLiteral("toggle-state")).toInt() == 1;
    };

    const int load = find("Load on Startup", [&](const testsupport::MenuItem& item) { return !checked(item); });
    ASSERT_GE(load, 0);
    ASSERT_TRUE(testsupport::ClickMenuItem(connection, service, load));
    ASSERT_GE(find("Load on Startup", checked), 0);
    EXPECT_TRUE(fs::exists(top_ / "config" / "autostart" / "quarvexservermonitor.desktop"));

    const int exit = find("Exit", [](const testsupport::MenuItem&) { return true; });
    ASSERT_GE(exit, 0);
    EXPECT_EQ(program.state(), QProcess::Running);
    ASSERT_TRUE(testsupport::ClickMenuItem(connection, service, exit));
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
}

// A program that is up: it holds the guard and its window has subscribed to the service's
// notifications on a private system bus.
class RunningProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fake_systemd::Unit server;
    server.name = "quarvex-server.service";
    systemd_.AddUnit(server);
    environment_.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString(bus_.address()));
  }

  // Null when the program did not come up. It starts with the default dispositions of the
  // three signals, whatever the test runner had (one started in the background ignores
  // SIGINT), but for `hangup`.
  QProcess* StartUp(sighandler_t hangup = SIG_DFL) {
    QProcess* program = nullptr;
    {
      testsupport::ScopedDisposition terminate(SIGTERM, SIG_DFL);
      testsupport::ScopedDisposition interrupt(SIGINT, SIG_DFL);
      testsupport::ScopedDisposition hangupdisposition(SIGHUP, hangup);
      program = &Start();
    }
    const bool up = WaitForClaim(*program) && systemd_.WaitForCall("Subscribe", 30s);
    return up ? program : nullptr;
  }

  static void Send(const QProcess& program, int signal) {
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
  }

  static void EndsAsOnExit(QProcess& program) {
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }

  fake_systemd::DbusDaemon bus_;
  fake_systemd::FakeSystemd systemd_{bus_.address()};
};

class ProgramSignalTest : public RunningProgramTest, public ::testing::WithParamInterface<int> {};

// A desktop session ending (SIGHUP, SIGTERM), `timeout` or `kill` (SIGTERM), Ctrl-C (SIGINT):
// the program ends as on "Exit", and the next start finds nothing of this one.
TEST_P(ProgramSignalTest, EndsAsOnExitAndLeavesNothingOfTheGuard) {
  testsupport::App();
  QProcess* program = StartUp();
  ASSERT_NE(program, nullptr);
  const std::vector<key_t> keys = GuardKeys();
  ASSERT_FALSE(keys.empty());
  Send(*program, GetParam());
  EndsAsOnExit(*program);
  EXPECT_EQ(GuardLeft(keys), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(::sigabbrev_np(info.param)); });

// Started under nohup, the program keeps running through a hangup.
TEST_F(RunningProgramTest, HangupIgnoredAtStartStaysIgnored) {
  testsupport::App();
  QProcess* program = StartUp(SIG_IGN);
  ASSERT_NE(program, nullptr);
  const std::vector<key_t> keys = GuardKeys();
  // An ignored signal is discarded when it is sent: the first still holds the guard.
  Send(*program, SIGHUP);
  QProcess& second = Start();
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(program->state(), QProcess::Running);
  Send(*program, SIGTERM);
  EndsAsOnExit(*program);
  EXPECT_EQ(GuardLeft(keys), std::vector<std::string>{});
}

}  // namespace
