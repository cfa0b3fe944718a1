// The main window's side of the server's service "Quarvex Server".
//
// Until the service layer (utility::Service) is in the tree, the window behaves as when the
// service cannot be opened: no state, so the menu offers neither "Start" nor "Stop", and the
// two handlers warn that the service was not found. To finish: open the manager and the
// service in OpenService (subscribe with ServiceStateChanged, then read the state through
// StartupServiceState), Unsubscribe in CloseService, call Start or Stop in ControlService and
// pass its result to ServiceControlWarning.

#include "monitor/main_window.h"
#include "monitor/warnings.h"

namespace monitor {

void MainWindow::OpenService() {}

void MainWindow::CloseService() {}

QString MainWindow::ControlService(bool start) { return ServiceControlWarning(start, false, 0); }

}  // namespace monitor
