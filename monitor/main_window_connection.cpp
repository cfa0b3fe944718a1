// The main window's side of the connection to the local server (127.0.0.1:9854).
//
// Until the Qt connection (client::Connection) is in the tree there is nothing to connect:
// the ticks do nothing and the window stays disconnected. To finish: create the connection in
// CreateConnection and connect its SignalServerLogMessage to AddLogMessage and its
// SignalDisconnected to a handler that calls attempt_.Finished() and SetConnected(false);
// in ConnectTick start an attempt only when attempt_.ShouldStart(now) (cancel the old handles,
// Connect, then Subscribe on success, AddLogMessage for each line and SetConnected(true));
// send KeepAlive in KeepAliveTick; in DestroyConnection cancel both handles and disconnect the
// signals before the connection is released.

#include "monitor/main_window.h"

namespace monitor {

void MainWindow::CreateConnection() {}

void MainWindow::DestroyConnection() {}

void MainWindow::ConnectTick() {}

void MainWindow::KeepAliveTick() {}

void MainWindow::SetConnected(bool connected) {
  const int32_t value = connected ? 1 : 0;
  if (connected_ == value) return;
  connected_ = value;
  UpdateMenu();
}

}  // namespace monitor
