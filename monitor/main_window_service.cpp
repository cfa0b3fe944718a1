// The main window's side of the server's service "Quarvex Server".

#include "monitor/main_window.h"
#include "monitor/tray_menu.h"
#include "monitor/warnings.h"

namespace monitor {

void MainWindow::OpenService() {
  // The manager is only needed to open the service; its handle closes on return.
  utility::ServiceManager manager;
  if (manager.Open(platform::SC_MANAGER_CONNECT) != 0) return;
  service_ = manager.OpenService("Quarvex Server",
                                 platform::SERVICE_QUERY_STATUS | platform::SERVICE_START | platform::SERVICE_STOP);
  if (!service_) return;
  // Without notifications the menu could never follow the state, so it is not read either.
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    servicenotified_ = false;
  }
  if (service_->Subscribe(&MainWindow::ServiceStateChanged, this) != 0) return;
  utility::ServiceState state = utility::ServiceState::Other;
  const int result = service_->GetState(state);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A notification that came after subscribing is newer than this read, or as new.
  if (servicenotified_) return;
  servicestate_ = static_cast<utility::ServiceState>(StartupServiceState(true, result, static_cast<int32_t>(state)));
}

void MainWindow::CloseService() {
  // Returns only after a running notification has returned; none runs afterwards.
  if (service_) service_->Unsubscribe();
}

QString MainWindow::ControlService(bool start) {
  if (!service_) return ServiceControlWarning(start, false, 0);
  return ServiceControlWarning(start, true, start ? service_->Start() : service_->Stop());
}

}  // namespace monitor
