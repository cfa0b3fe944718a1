#include "monitor/tray_menu.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

#include <type_traits>
#include <vector>

namespace monitor {

namespace {

// The items of one filling of the menu belong to one holder, so that they can go together,
// later, without the menu or its sub-menu going with them.
const char kItemsName[] = "trayitems";
const char kOptionsName[] = "options";

// Qt 5 leaves the platform entries of a menu's items behind (a desktop tray gets them over
// D-Bus) when the menu is destroyed with the items still in it; unlisting them while the menu
// is still whole releases them.
//
// The tray's menu also keeps the holders of replaced items until no item handler runs: a
// handler may sit in a modal box whose event loop handles the event that rebuilds the menu,
// and that loop would carry out a deletion asked for from inside it.
class TrayMenu : public QMenu {
 public:
  using QMenu::QMenu;
  ~TrayMenu() override { clear(); }

  void Retire(QObject* holder) {
    holder->setObjectName(QString());
    retired_.emplace_back(holder);
    ReleaseWhenIdle();
  }

  // Counts a running handler for as long as it lives.
  class Running {
   public:
    explicit Running(TrayMenu* menu) : menu_(menu) {
      if (menu_) ++menu_->running_;
    }
    ~Running() {
      if (menu_ && --menu_->running_ == 0) menu_->ReleaseWhenIdle();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    QPointer<TrayMenu> menu_;
  };

 private:
  void ReleaseWhenIdle() {
    if (running_ != 0) return;
    for (const QPointer<QObject>& holder : retired_) {
      if (holder) holder->deleteLater();
    }
    retired_.clear();
  }

  int running_ = 0;
  std::vector<QPointer<QObject>> retired_;
};

QString Tr(const char* text) { return QCoreApplication::translate("monitor::MainWindow", text); }

// The handler is copied into the connection, which the holder owns.
template <typename Handler>
QAction* AddItem(TrayMenu* tray, QMenu* menu, QObject* holder, const QString& text, const Handler& handler) {
  auto* action = new QAction(text, holder);
  menu->addAction(action);
  QObject::connect(action, &QAction::triggered, holder, [handler, tray = QPointer<TrayMenu>(tray)](bool checked) {
    const TrayMenu::Running running(tray);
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

QMenu* CreateTrayMenu(QWidget* parent) {
  auto* menu = new TrayMenu(parent);
  auto* options = new TrayMenu(Tr("Options"), menu);
  options->setObjectName(kOptionsName);
  return menu;
}

void RebuildTrayMenu(QMenu& menu, int32_t servicestate, bool loadonstartup, const TrayMenuHandlers& handlers) {
  auto* tray = static_cast<TrayMenu*>(&menu);
  QMenu* options = menu.findChild<QMenu*>(kOptionsName, Qt::FindDirectChildrenOnly);
  // Taking the old items out only unlists them: neither menu owns them.
  menu.clear();
  options->clear();
  if (QObject* old = menu.findChild<QObject*>(kItemsName, Qt::FindDirectChildrenOnly)) tray->Retire(old);
  auto* holder = new QObject(&menu);
  holder->setObjectName(kItemsName);
  if (servicestate == 1) AddItem(tray, &menu, holder, Tr("Start"), handlers.startservice);
  if (servicestate == 2) AddItem(tray, &menu, holder, Tr("Stop"), handlers.stopservice);
  QAction* separator = new QAction(holder);
  separator->setSeparator(true);
  menu.addAction(separator);
  menu.addMenu(options);
  QAction* load = AddItem(tray, options, holder, Tr("Load on Startup"), handlers.setloadonstartup);
  load->setCheckable(true);
  load->setChecked(loadonstartup);
  AddItem(tray, &menu, holder, QStringLiteral("View Log"), handlers.viewlog);
  AddItem(tray, &menu, holder, QStringLiteral("Exit"), handlers.exit);
}

}  // namespace monitor
