// The main window against a fake systemd on a private bus.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "monitor/brand.h"
#include "monitor/main_window.h"
#include "platform/module.h"
#include "menu_find.h"
#include "config_home.h"
#include "qt_application.h"
#include "support/fake_systemd/fake_systemd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
const std::string kUnit = "quarvex-server.service";

QString First(const QMenu& menu) {
  const QAction* action = menu.actions().front();
  return action->isSeparator() ? "-" : action->text();
}

using testsupport::Find;

class MainWindowServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    monitor::InitResources();
  }
  void TearDown() override {
    monitor::DestroyMainWindow();
  }

  void AddServer(const char* active_state) {
    fake_systemd::Unit unit;
    unit.name = kUnit;
    unit.active_state = active_state;
    system_.systemd().AddUnit(unit);
  }

  QMenu& Menu() const { return *monitor::GetMainWindow()->TrayIcon()->contextMenu(); }

  testsupport::ConfigHome top_;
  fake_systemd::TestSystem system_;
};

TEST_F(MainWindowServiceTest, MenuFollowsTheServiceState) {
  AddServer("inactive");
  monitor::CreateMainWindow();
  EXPECT_EQ(First(Menu()), "Start");
  Find(Menu(), "Start")->trigger();
  EXPECT_TRUE(system_.systemd().WaitForCall("StartUnit " + kUnit + " replace", 10s));
  // The menu changes when the service reports that it runs.
  ASSERT_TRUE(testsupport::WaitFor([&] { return First(Menu()) == "Stop"; }));
  system_.systemd().SetActiveState(kUnit, "deactivating");
  ASSERT_TRUE(testsupport::WaitFor([&] { return First(Menu()) == "-"; }));
  system_.systemd().SetActiveState(kUnit, "inactive");
  ASSERT_TRUE(testsupport::WaitFor([&] { return First(Menu()) == "Start"; }));
}

// The service starts between the window's subscription and the answer to its first read: the
// notification is newer than what that read returns, and the menu follows the notification.
TEST_F(MainWindowServiceTest, ANotificationBeforeTheFirstReadIsAnsweredWins) {
  AddServer("inactive");
  // The first read is the subscription's own, the second the window's.
  system_.systemd().ChangeActiveStateDuringRead(kUnit, 2, "active");
  monitor::CreateMainWindow();
  ASSERT_EQ(system_.systemd().ChangesHandledDuringRead(), 1);
  EXPECT_EQ(First(Menu()).toStdString(), "Stop");
  // The queued rebuild of the notification, and later changes, keep following the service.
  system_.systemd().SetActiveState(kUnit, "inactive");
  ASSERT_TRUE(testsupport::WaitFor([&] { return First(Menu()) == "Start"; }));
}

TEST_F(MainWindowServiceTest, RunningServiceOffersStopAndItsFailureIsShown) {
  AddServer("active");
  monitor::CreateMainWindow();
  EXPECT_EQ(First(Menu()), "Stop");
  system_.systemd().DenyCalls("org.freedesktop.DBus.Error.AccessDenied");
  QString title, text;
  testsupport::CatchWarning(title, text);
  Find(Menu(), "Stop")->trigger();
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "Failed to stop Quarvex Service");
}

TEST_F(MainWindowServiceTest, StartFailureIsShown) {
  AddServer("inactive");
  monitor::CreateMainWindow();
  system_.systemd().DenyCalls("org.freedesktop.DBus.Error.AccessDenied");
  QString title, text;
  testsupport::CatchWarning(title, text);
  Find(Menu(), "Start")->trigger();
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "Failed to start Quarvex Service");
  EXPECT_EQ(First(Menu()), "Start");
}

TEST_F(MainWindowServiceTest, NoServiceOrNoNotificationsOfferNeither) {
  monitor::CreateMainWindow();  // no unit
  EXPECT_EQ(First(Menu()), "-");
  monitor::DestroyMainWindow();
  AddServer("inactive");
  {
    platform::test_seams::ScopedHiddenModule hidden("SecHost.dll");
    monitor::CreateMainWindow();
  }
  EXPECT_EQ(First(Menu()), "-");
}

}  // namespace
