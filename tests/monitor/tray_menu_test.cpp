#include "monitor/tray_menu.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include "menu_find.h"
#include "qt_application.h"

namespace {

// The menu's items as text, "-" for a separator and "Options>" for the sub-menu.
QStringList ItemsMarkingSubMenus(const QMenu& menu) {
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
    std::unique_ptr<QMenu> menu(monitor::CreateTrayMenu(owner_.get()));
    monitor::RebuildTrayMenu(*menu, state, false, {});
    EXPECT_EQ(ItemsMarkingSubMenus(*menu), c.items) << c.notifications << " " << c.getstateresult << " " << c.state;
    EXPECT_EQ(menu->parent(), owner_.get());
    QAction* options = Find(*menu, "Options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(ItemsMarkingSubMenus(*options->menu()), QStringList{"Load on Startup"});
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
    std::unique_ptr<QMenu> menu(monitor::CreateTrayMenu(owner_.get()));
    monitor::RebuildTrayMenu(*menu, 1, loaded, handlers);
    QAction* load = Find(*menu, "Load on Startup");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->isCheckable());
    EXPECT_EQ(load->isChecked(), loaded);
    EXPECT_TRUE(load->shortcut().isEmpty());
    for (const char* text : {"Start", "Load on Startup", "View Log", "Exit"}) Find(*menu, text)->trigger();
  }
  std::unique_ptr<QMenu> running(monitor::CreateTrayMenu(owner_.get()));
  monitor::RebuildTrayMenu(*running, 2, false, handlers);
  Find(*running, "Stop")->trigger();
  EXPECT_EQ(calls, (QStringList{"start", "load on", "view", "exit", "start", "load off", "view", "exit", "stop"}));
}

// A handler that rebuilds the menu (as "Load on Startup" does) keeps its own item alive until
// it returns; the items it replaced go once the event loop runs. The menu itself stays.
TEST_F(TrayMenuTest, RebuildDeletesTheOldItemsLater) {
  std::unique_ptr<QMenu> menu(monitor::CreateTrayMenu(owner_.get()));
  QPointer<QAction> self;
  bool aliveafterrebuild = false;
  monitor::TrayMenuHandlers handlers;
  handlers.setloadonstartup = [&](bool) {
    monitor::RebuildTrayMenu(*menu, 0, true, {});
    QCoreApplication::sendPostedEvents(nullptr, 0);  // what a modal box's event loop would do
    aliveafterrebuild = !self.isNull();
  };
  monitor::RebuildTrayMenu(*menu, 0, false, handlers);
  self = Find(*menu, "Load on Startup");
  ASSERT_NE(self, nullptr);
  self->trigger();
  EXPECT_TRUE(aliveafterrebuild);
  QAction* now = Find(*menu, "Load on Startup");
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, self.data());
  EXPECT_TRUE(now->isChecked());
  ASSERT_TRUE(testsupport::WaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return self.isNull();
  }));
}

// A rebuild that comes from another event while an item's handler has a modal box open (a
// service notification, the connection's upkeep) leaves that item alive until the handler
// returns, even though the box's own event loop handles deferred deletions.
TEST_F(TrayMenuTest, ItemSurvivesARebuildWhileItsModalBoxIsOpen) {
  std::unique_ptr<QMenu> menu(monitor::CreateTrayMenu(owner_.get()));
  QPointer<QAction> self;
  bool aliveinbox = false;
  bool aliveafterbox = false;
  monitor::TrayMenuHandlers handlers;
  handlers.viewlog = [&] {
    QDialog box;
    QMetaObject::invokeMethod(&box, [&] { monitor::RebuildTrayMenu(*menu, 2, false, {}); }, Qt::QueuedConnection);
    // Two turns of the box's loop later, after any deletion it would have carried out.
    QMetaObject::invokeMethod(
        &box,
        [&] {
          QMetaObject::invokeMethod(
              &box,
              [&] {
                aliveinbox = !self.isNull();
                box.accept();
              },
              Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    box.exec();
    aliveafterbox = !self.isNull();
  };
  monitor::RebuildTrayMenu(*menu, 1, false, handlers);
  self = Find(*menu, "View Log");
  ASSERT_NE(self, nullptr);
  self->trigger();
  EXPECT_TRUE(aliveinbox);
  EXPECT_TRUE(aliveafterbox);
  EXPECT_EQ(ItemsMarkingSubMenus(*menu).front(), "Stop");
  EXPECT_NE(Find(*menu, "View Log"), self.data());
  ASSERT_TRUE(testsupport::WaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return self.isNull();
  }));
}

// However often it is rebuilt, the menu holds one set of items and nothing else piles up.
TEST_F(TrayMenuTest, RebuildsDoNotAccumulate) {
  std::unique_ptr<QMenu> menu(monitor::CreateTrayMenu(owner_.get()));
  monitor::RebuildTrayMenu(*menu, 1, false, {});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const int children = menu->findChildren<QObject*>().size();
  for (int32_t state : {2, 0, 1, 2, 1}) {
    monitor::RebuildTrayMenu(*menu, state, state == 2, {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(ItemsMarkingSubMenus(*menu), (QStringList{"Start", "-", "Options>", "View Log", "Exit"}));
  EXPECT_EQ(ItemsMarkingSubMenus(*Find(*menu, "Options")->menu()), QStringList{"Load on Startup"});
  EXPECT_EQ(menu->findChildren<QObject*>().size(), children);
}

}  // namespace
