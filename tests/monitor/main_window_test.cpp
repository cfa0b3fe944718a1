/*
 * Drives the real main window through its tray menu, with no service manager behind it, and checks
 * what the user would see. Each test gets a fresh window from the fixture, finds a menu entry by
 * text and triggers it, or feeds the window states and log lines directly. A state change reaches
 * the menu through the event loop, so tests pump events before looking again. Entries that open a
 * modal window block inside the trigger, so whatever answers that window is queued beforehand.
 */
#include "monitor/main_window.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QTextEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "monitor/brand.h"
#include "monitor/load_on_startup.h"
#include "monitor/log_window.h"
#include "menu_find.h"
#include "config_home.h"
#include "qt_application.h"

namespace {

namespace fs = std::filesystem;
constexpr auto Stopped = utility::ServiceState::Stopped;
constexpr auto Running = utility::ServiceState::Running;

// Lists the top level only: a sub-menu appears as its title, so "Load on Startup" is absent here
// although Find, which descends, reaches it.
QStringList Items(const QMenu& menu) {
  QStringList items;
  for (const QAction* action : menu.actions()) items << (action->isSeparator() ? "-" : action->text());
  return items;
}

using testsupport::Find;

// A window in a private configuration folder, destroyed before the folder goes.
class MainWindowTest : public ::testing::Test {
 protected:
  // The application object comes first because Qt allows no widget without one.
  void SetUp() override {
    testsupport::App();
    monitor::InitResources();
    monitor::CreateMainWindow();
    window_ = monitor::GetMainWindow();
    ASSERT_NE(window_, nullptr);
  }
  // gtest runs this before the fixture's members are destroyed, which is what keeps top_ alive
  // while the window shuts down. From here on window_ dangles.
  void TearDown() override {
    monitor::DestroyMainWindow();
    EXPECT_EQ(monitor::GetMainWindow(), nullptr);
  }

  QMenu& Menu() const { return *window_->TrayIcon()->contextMenu(); }

  // No service manager to reach: the window runs as when the service cannot be opened.
  testsupport::ConfigHome top_{true};
  monitor::MainWindow* window_ = nullptr;
};

TEST_F(MainWindowTest, StartsWithTrayIconAndMenu) {
  EXPECT_EQ(window_->objectName(), "monitor__MainWindow");
  EXPECT_EQ(window_->windowTitle(), "Quarvex Monitor");
  EXPECT_STREQ(window_->metaObject()->className(), "monitor::MainWindow");
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(window_->TrayIcon()->isVisible());
  EXPECT_EQ(window_->TrayIcon()->toolTip(), monitor::TrayToolTip(monitor::BRAND));
  EXPECT_FALSE(window_->TrayIcon()->icon().isNull());
  // Without the service the menu offers neither "Start" nor "Stop".
  EXPECT_EQ(Items(Menu()), (QStringList{"-", "Options", "View Log", "Exit"}));
  EXPECT_EQ(window_->Log().capacity(), 1000u);
}

// A rebuild refills the icon's one menu with new items.
TEST_F(MainWindowTest, StateNotificationRebuildsTheMenuOnce) {
  QMenu* menu = &Menu();
  // A QPointer turns null when its action is deleted. With a raw pointer, a new "Exit" allocated
  // at the old address would look like the old one and the wait below could miss the rebuild.
  QPointer<QAction> first = Find(Menu(), "Exit");
  // Calls from a thread other than the GUI one. After join() the call has returned but no event
  // has run yet, so the old menu must still be there.
  std::thread([&] { monitor::MainWindow::ServiceStateChanged(window_, Stopped); }).join();
  EXPECT_EQ(Find(Menu(), "Exit"), first.data());  // queued to the GUI thread
  ASSERT_TRUE(testsupport::WaitFor([&] { return Find(Menu(), "Exit") != first.data(); }));
  EXPECT_EQ(Items(Menu()).front(), "Start");
  QPointer<QAction> second = Find(Menu(), "Exit");
  std::thread([&] { monitor::MainWindow::ServiceStateChanged(window_, Stopped); }).join();  // repeats the state
  std::thread([&] { monitor::MainWindow::ServiceStateChanged(window_, Running); }).join();
  ASSERT_TRUE(testsupport::WaitFor([&] { return Find(Menu(), "Exit") != second.data(); }));
  EXPECT_EQ(Items(Menu()).front(), "Stop");
  QPointer<QAction> third = Find(Menu(), "Exit");
  // Running is already shown, so this must change nothing. Both calls below flush what is pending;
  // a rebuild would have deleted the action and left third null, unequal to the new "Exit".
  monitor::MainWindow::ServiceStateChanged(window_, Running);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Find(Menu(), "Exit"), third.data());
  EXPECT_EQ(&Menu(), menu);
}

TEST_F(MainWindowTest, LogLinesAreForwardedOnce) {
  QStringList forwarded;
  QObject::connect(window_, &monitor::MainWindow::SignalServerLogMessage,
                   [&](uint64_t, quarvex::Severity, const QString& text) { forwarded << text; });
  window_->AddLogMessage(1, quarvex::Severity::Info, "a");
  window_->AddLogMessage(1, quarvex::Severity::Info, "a");
  // Differs from the line before in severity alone, which is enough to count as new: three calls
  // give two forwarded lines and two stored ones.
  window_->AddLogMessage(1, quarvex::Severity::Error, "a");
  EXPECT_EQ(forwarded, (QStringList{"a", "a"}));
  EXPECT_EQ(window_->Log().size(), 2u);
}

TEST_F(MainWindowTest, LoadOnStartupTogglesTheAutostartEntry) {
  const fs::path entry = top_ / "autostart" / (std::string(monitor::MainWindow::GetRunValueName()) + ".desktop");
  QAction* load = Find(Menu(), "Load on Startup");
  ASSERT_FALSE(load->isChecked());
  load->trigger();
  EXPECT_TRUE(fs::exists(entry));
  // The rebuild replaces the actions, so load may be gone by now and the entry is looked up afresh
  // after each trigger.
  EXPECT_TRUE(Find(Menu(), "Load on Startup")->isChecked());  // rebuilt
  Find(Menu(), "Load on Startup")->trigger();
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(Find(Menu(), "Load on Startup")->isChecked());
}

TEST_F(MainWindowTest, LoadOnStartupFailureIsShown) {
  // A regular file named "autostart" means no entry can be created beneath that path, which forces
  // the failure.
  std::ofstream(top_ / "autostart") << "a file in the folder's place";
  QString title, text;
  testsupport::CatchWarning(title, text);
  QAction* load = Find(Menu(), "Load on Startup");
  load->trigger();
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "Failed to create registry key");
  // Not rebuilt: the item keeps the state the click gave it.
  EXPECT_EQ(Find(Menu(), "Load on Startup"), load);
  EXPECT_TRUE(load->isChecked());
}

TEST_F(MainWindowTest, ViewLogShowsTheRingAndFollowsTheLiveLog) {
  window_->AddLogMessage(1, quarvex::Severity::Warning, "before");
  QString shown;
  // Queued, so it runs in the log window's own event loop while the trigger below is still
  // blocked; closing the window lets that trigger return.
  QMetaObject::invokeMethod(
      &testsupport::App(),
      [&] {
        auto* log = qobject_cast<monitor::LogWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(log, nullptr);
        window_->AddLogMessage(2, quarvex::Severity::Info, "live");
        auto* text = log->findChild<QTextEdit*>("textlog");
        // The live line may arrive through the event loop, hence the wait. A timeout shows up
        // later, when shown lacks "live".
        testsupport::WaitFor([&] { return text->toPlainText().contains("live"); });
        shown = text->toPlainText();
        log->close();  // the close button
      },
      Qt::QueuedConnection);
  Find(Menu(), "View Log")->trigger();
  EXPECT_EQ(shown, "before\nlive\n");
}

TEST_F(MainWindowTest, ExitEndsTheEventLoopWithZero) {
  // Queued so that it runs inside exec(): Qt ignores a request to quit made before the loop has
  // started.
  QMetaObject::invokeMethod(&testsupport::App(), [&] { Find(Menu(), "Exit")->trigger(); }, Qt::QueuedConnection);
  EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
