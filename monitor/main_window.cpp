/*
 * Runs the tray icon and ties together the server connection, the service state and the log
 * window. Three timers on the GUI thread drive the connection: one polls the io_context every 100
 * ms, one tries to connect each second while connected_ is 0, and one sends keep-alives every
 * three seconds while it is 1. Log lines enter through AddLogMessage, which stores new ones and
 * signals them to an open log window. A changed service state or start value leads back to
 * UpdateMenu.
 */
#include "monitor/main_window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimerEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QSystemTrayIcon>

#include <boost/asio/io_context.hpp>

#include "monitor/brand.h"
#include "monitor/load_on_startup.h"
#include "monitor/log_window.h"
#include "monitor/meta_types.h"
#include "monitor/tray_menu.h"
#include "monitor/warnings.h"
#include "ui_main_window.h"

namespace monitor {

namespace {

MainWindow* mainwindow = nullptr;

}  // namespace

MainWindow::MainWindow(uint16_t port)
    : QMainWindow(nullptr),
      iocontext_(std::make_unique<boost::asio::io_context>(0)),
      ui_(std::make_unique<Ui::MainWindow>()),
      trayicon_(new QSystemTrayIcon(QIcon(TrayIconPath(BRAND)), this)),
      log_(MakeLogRing()) {
  CreateConnection(port);
  RegisterMetaTypes();
  // Set ahead of CreateMainWindow's own assignment, so GetMainWindow already works while the
  // constructor is running.
  mainwindow = this;
  polltimer_ = startTimer(100, Qt::CoarseTimer);
  connecttimer_ = startTimer(1000, Qt::CoarseTimer);
  keepalivetimer_ = startTimer(3000, Qt::CoarseTimer);
  ui_->setupUi(this);
  OpenService();
  UpdateMenu();
  trayicon_->setToolTip(QCoreApplication::translate("monitor::MainWindow", TrayToolTip(BRAND)));
  trayicon_->show();
}

MainWindow::~MainWindow() {
  // Notifications first: they wait for a running callback, which touches this window.
  CloseService();
  // No callback or signal of the connection may reach the window from here on.
  DestroyConnection();
  iocontext_->stop();
  if (mainwindow == this) mainwindow = nullptr;
}

const char* MainWindow::GetRunValueName() { return RunValueName(BRAND); }

void MainWindow::AddLogMessage(uint64_t time, quarvex::Severity severity, const QString& message) {
  if (!AddToLogRing(log_, quarvex::LOGMESSAGE{time, severity, message.toStdString()})) return;
  emit SignalServerLogMessage(time, severity, message);
}

void MainWindow::ServiceStateChanged(void* context, utility::ServiceState state) {
  auto* window = static_cast<MainWindow*>(context);
  {
    // servicestate_ is shared with UpdateMenu on the GUI thread. An unchanged state only sets
    // servicenotified_ and causes no rebuild.
    std::lock_guard<std::recursive_mutex> lock(window->mutex_);
    window->servicenotified_ = true;
    if (state == window->servicestate_) return;
    window->servicestate_ = state;
  }
  // Runs on the notification thread: the menu is rebuilt on the GUI thread.
  QMetaObject::invokeMethod(window, "UpdateMenu", Qt::QueuedConnection);
}

void MainWindow::timerEvent(QTimerEvent* event) {
  const int id = event->timerId();
  if (id == polltimer_) {
    // poll leaves the io_context stopped once it runs out of work; without the restart, later
    // polls would return at once and run no handler. The handlers run inside this call, on the GUI
    // thread.
    iocontext_->restart();
    iocontext_->poll();
  } else if (id == connecttimer_) {
    if (connected_ == 0) ConnectTick();
  } else if (id == keepalivetimer_) {
    if (connected_ == 1) KeepAliveTick();
  }
}

void MainWindow::UpdateMenu() {
  int32_t state = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    state = static_cast<int32_t>(servicestate_);
  }
  TrayMenuHandlers handlers{
      [this] { StartService(); },
      [this] { StopService(); },
      [this](bool enable) { SetLoadOnStartup(enable); },
      [this] { ViewLog(); },
      [this] { Exit(); },
  };
  // The menu is created once and then refilled, so the tray icon keeps the same one.
  if (trayicon_->contextMenu() == nullptr) trayicon_->setContextMenu(CreateTrayMenu(this));
  RebuildTrayMenu(*trayicon_->contextMenu(), state, IsLoadOnStartup(GetRunValueName()), handlers);
}

void MainWindow::StartService() {
  const QString warning = ControlService(true);
  if (!warning.isEmpty()) Warn(warning);
}

void MainWindow::StopService() {
  const QString warning = ControlService(false);
  if (!warning.isEmpty()) Warn(warning);
}

void MainWindow::SetLoadOnStartup(bool enable) {
  const LoadOnStartupResult result = monitor::SetLoadOnStartup(enable, GetRunValueName());
  // UpdateMenu reads the start value from the registry again, so only a real change needs it.
  if (result == LoadOnStartupResult::Changed) UpdateMenu();
  if (const char* warning = LoadOnStartupWarning(result)) Warn(QString::fromLatin1(warning));
}

void MainWindow::ViewLog() {
  // The window works on its own copy of log_; lines that arrive while exec runs its event loop
  // reach it by signal.
  LogWindow window(nullptr, log_);
  window.exec();
}

void MainWindow::Exit() { QCoreApplication::quit(); }

void MainWindow::Warn(const QString& text) { ShowWarning(iocontext_.get(), this, text); }

void CreateMainWindow() { mainwindow = new MainWindow(); }

void DestroyMainWindow() {
  delete mainwindow;
  mainwindow = nullptr;
}

MainWindow* GetMainWindow() { return mainwindow; }

}  // namespace monitor
