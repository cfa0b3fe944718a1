#include "monitor/tray_menu.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <type_traits>

namespace monitor {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("monitor::MainWindow", text); }

// The handler is copied into the connection, which the menu owns.
template <typename Handler>
QAction* AddItem(QMenu* menu, const QString& text, const Handler& handler) {
  QAction* action = menu->addAction(text);
  QObject::connect(action, &QAction::triggered, menu, [handler](bool checked) {
    if constexpr (std::is_invocable_v<Handler, bool>) {
      if (handler) handler(checked);
    } else {
      if (handler) handler();
    }
  });
  return action;
}

}  // namespace

int32_t StartupServiceState(bool notificationssubscribed, int getstateresult, int32_t state) {
  return notificationssubscribed && getstateresult == 0 ? state : 0;
}

QMenu* BuildTrayMenu(int32_t servicestate, bool loadonstartup, const TrayMenuHandlers& handlers, QWidget* parent) {
  auto* menu = new QMenu(parent);
  if (servicestate == 1) AddItem(menu, Tr("Start"), handlers.startservice);
  if (servicestate == 2) AddItem(menu, Tr("Stop"), handlers.stopservice);
  menu->addSeparator();
  QMenu* options = menu->addMenu(Tr("Options"));
  QAction* load = AddItem(options, Tr("Load on Startup"), handlers.setloadonstartup);
  load->setCheckable(true);
  load->setChecked(loadonstartup);
  AddItem(menu, QStringLiteral("View Log"), handlers.viewlog);
  AddItem(menu, QStringLiteral("Exit"), handlers.exit);
  return menu;
}

void ReplaceTrayMenu(QSystemTrayIcon& trayicon, QMenu* menu) {
  QMenu* old = trayicon.contextMenu();
  trayicon.setContextMenu(menu);
  if (old != nullptr && old != menu) old->deleteLater();
}

}  // namespace monitor
