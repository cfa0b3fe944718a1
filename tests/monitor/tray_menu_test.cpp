#include "monitor/tray_menu.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

#include "menu_find.h"
#include "qt_application.h"

namespace {

// The menu's items as text, "-" for a separator and "Options>" for the sub-menu.
QStringList Items(const QMenu& menu) {
  QStringList items;
  for (const QAction* action : menu.actions()) {
    items << (action->isSeparator() ? "-" : action->menu() != nullptr ? action->text() + ">" : action->text());
  }
  return items;
}

using testsupport::Find;

class TrayMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    owner_ = std::make_unique<QWidget>();
  }
  std::unique_ptr<QWidget> owner_;
};

TEST_F(TrayMenuTest, ItemsByServiceStateAndNotifications) {
  const QStringList tail = {"-", "Options>", "View Log", "Exit"};
  struct Case {
    bool notifications;
    int getstateresult;
    int32_t state;
    QStringList items;
  } cases[] = {
      {true, 0, 1, QStringList{"Start"} + tail},
      {true, 0, 2, QStringList{"Stop"} + tail},
      {true, 0, 0, tail},  // pending, or neither
      {true, 0, 7, tail},
      {true, 2, 1, tail},   // the state could not be read
      {false, 0, 1, tail},  // no notifications: neither until one arrives
      {false, 0, 2, tail},
  };
  for (const auto& c : cases) {
    const int32_t state = monitor::StartupServiceState(c.notifications, c.getstateresult, c.state);
    std::unique_ptr<QMenu> menu(monitor::BuildTrayMenu(state, false, {}, owner_.get()));
    EXPECT_EQ(Items(*menu), c.items) << c.notifications << " " << c.getstateresult << " " << c.state;
    EXPECT_EQ(menu->parent(), owner_.get());
    QAction* options = Find(*menu, "Options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(Items(*options->menu()), QStringList{"Load on Startup"});
  }
}

TEST_F(TrayMenuTest, ItemsCallTheirHandlers) {
  QStringList calls;
  monitor::TrayMenuHandlers handlers{
      [&] { calls << "start"; },
      [&] { calls << "stop"; },
      [&](bool on) { calls << (on ? "load on" : "load off"); },
      [&] { calls << "view"; },
      [&] { calls << "exit"; },
  };
  for (bool loaded : {false, true}) {
    std::unique_ptr<QMenu> menu(monitor::BuildTrayMenu(1, loaded, handlers, owner_.get()));
    QAction* load = Find(*menu, "Load on Startup");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->isCheckable());
    EXPECT_EQ(load->isChecked(), loaded);
    EXPECT_TRUE(load->shortcut().isEmpty());
    for (const char* text : {"Start", "Load on Startup", "View Log", "Exit"}) Find(*menu, text)->trigger();
  }
  std::unique_ptr<QMenu> running(monitor::BuildTrayMenu(2, false, handlers, owner_.get()));
  Find(*running, "Stop")->trigger();
  EXPECT_EQ(calls, (QStringList{"start", "load on", "view", "exit", "start", "load off", "view", "exit", "stop"}));
}

// A handler that rebuilds the menu (as "Load on Startup" does) keeps its own item alive until
// it returns; the old menu goes once the event loop runs.
TEST_F(TrayMenuTest, ReplacedMenuIsDeletedLater) {
  QSystemTrayIcon icon(owner_.get());
  QPointer<QMenu> old;
  QPointer<QAction> self;
  bool aliveafterswap = false;
  monitor::TrayMenuHandlers handlers;
  handlers.setloadonstartup = [&](bool) {
    monitor::ReplaceTrayMenu(icon, monitor::BuildTrayMenu(0, true, {}, owner_.get()));
    QCoreApplication::sendPostedEvents(nullptr, 0);  // what a modal box's event loop would do
    aliveafterswap = !self.isNull() && !old.isNull();
  };
  old = monitor::BuildTrayMenu(0, false, handlers, owner_.get());
  monitor::ReplaceTrayMenu(icon, old);
  EXPECT_EQ(icon.contextMenu(), old);
  self = Find(*old, "Load on Startup");
  self->trigger();
  EXPECT_TRUE(aliveafterswap);
  EXPECT_NE(icon.contextMenu(), old);
  EXPECT_TRUE(Find(*icon.contextMenu(), "Load on Startup")->isChecked());
  ASSERT_TRUE(testsupport::WaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return old.isNull();
  }));
}

}  // namespace
