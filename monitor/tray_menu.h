#pragma once
// The tray icon's context menu, rebuilt from one snapshot of the window's state.

#include <cstdint>
#include <functional>

class QMenu;
class QWidget;

namespace monitor {

struct TrayMenuHandlers {
  std::function<void()> startservice;
  std::function<void()> stopservice;
  std::function<void(bool)> setloadonstartup;  // the item's new check state
  std::function<void()> viewlog;
  std::function<void()> exit;
};

// The service state the menu works from at start: the state read from the service, but only
// when its notifications could be subscribed and the read succeeded; otherwise 0, so that the
// menu offers neither "Start" nor "Stop" until a notification arrives. States are
// utility::ServiceState's values (0 other, 1 stopped, 2 running).
int32_t StartupServiceState(bool notificationssubscribed, int getstateresult, int32_t state);

// The tray's menu, empty, with its sub-menu "Options"; a child of `parent`. The icon keeps this
// one menu for its whole life: a desktop tray that shows the menu over D-Bus (Qt 5's
// StatusNotifierItem) crashes the program when the icon is given another menu.
QMenu* CreateTrayMenu(QWidget* parent);

// Refills the menu made by CreateTrayMenu (and no other): "Start" (state 1) or "Stop" (state 2) or neither, a
// separator, the sub-menu "Options" with the checkable "Load on Startup", then "View Log" and
// "Exit". The items it replaces are deleted later, so that an item whose handler is still
// running (a modal box open, or the handler rebuilding the menu) is never deleted under it.
void RebuildTrayMenu(QMenu& menu, int32_t servicestate, bool loadonstartup, const TrayMenuHandlers& handlers);

}  // namespace monitor
