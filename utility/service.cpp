/*
 * Wraps the Windows service control manager: ServiceManager opens services by name, and each
 * Service owns its handle until destruction. Methods returning int give 0 for success and a
 * different number for each kind of failure, and a null handle is reported without a system call.
 * State reaches the caller either through GetState or, after Subscribe, through a callback that
 * NotificationHandler invokes. Both routes reduce the system's values to the same ServiceState.
 */
#include "utility/service.h"

namespace utility {

using namespace platform;

ServiceState ToServiceState(DWORD current_state) {
  switch (current_state) {
    case SERVICE_STOPPED:
      return ServiceState::Stopped;
    case SERVICE_RUNNING:
      return ServiceState::Running;
    default:
      return ServiceState::Other;
  }
}

ServiceState NotificationState(DWORD flags) {
  // The flags are a bit mask, so several may be set; stopped is tested first and wins over
  // running.
  if (flags & SERVICE_NOTIFY_STOPPED) return ServiceState::Stopped;
  if (flags & SERVICE_NOTIFY_RUNNING) return ServiceState::Running;
  return ServiceState::Other;
}

Service::Service(SC_HANDLE handle) : handle_(handle) {
  // The notification functions are looked up at run time, so the program still loads where the
  // library lacks them. A failed lookup gives null, which Subscribe answers with 1.
  sechost_ = LoadLibraryA("SecHost.dll");
  if (sechost_ != nullptr) {
    subscribe_ = reinterpret_cast<SubscribeServiceChangeNotificationsFn>(
        GetProcAddress(sechost_, "SubscribeServiceChangeNotifications"));
    unsubscribe_ = reinterpret_cast<UnsubscribeServiceChangeNotificationsFn>(
        GetProcAddress(sechost_, "UnsubscribeServiceChangeNotifications"));
  }
}

Service::~Service() {
  if (handle_ != nullptr) {
    // The order matters: the subscription ends while the service handle is still open and the
    // library that holds the unsubscribe code is still loaded.
    Unsubscribe();
    CloseServiceHandle(handle_);
    handle_ = nullptr;
  }
  if (sechost_ != nullptr) {
    FreeLibrary(sechost_);
    sechost_ = nullptr;
  }
}

int Service::GetState(ServiceState& state) const {
  if (handle_ == nullptr) return 1;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(handle_, &status)) return 2;
  // state is written only on success; after an error the caller's old value remains.
  state = ToServiceState(status.dwCurrentState);
  return 0;
}

int Service::Start() {
  if (handle_ == nullptr) return 1;
  // Success means the start request was accepted; the service may still be starting when this
  // returns.
  return StartServiceA(handle_, 0, nullptr) ? 0 : 2;
}

int Service::Stop() {
  if (handle_ == nullptr) return 1;
  SERVICE_STATUS status{};
  // Here too 0 only confirms the request. GetState or a subscription tells when the service has
  // really stopped.
  return ControlService(handle_, SERVICE_CONTROL_STOP, &status) ? 0 : 2;
}

int Service::SetStartType(uint32_t start_type) {
  if (handle_ == nullptr) return 1;
  // SERVICE_NO_CHANGE and the null pointers leave every other setting as it is.
  return ChangeServiceConfigA(handle_, SERVICE_NO_CHANGE, start_type, SERVICE_NO_CHANGE, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
             ? 0
             : 2;
}

int Service::GetConfig(ServiceConfig& config) const {
  if (handle_ == nullptr) return 1;
  DWORD needed = 0;
  // Asks for the size with no buffer, so failing with ERROR_INSUFFICIENT_BUFFER is the expected
  // outcome and anything else is an error.
  if (QueryServiceConfigA(handle_, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return 2;
  }
  // Vector of records, not bytes, so that the record at its head is aligned.
  std::vector<QUERY_SERVICE_CONFIGA> buffer(needed / sizeof(QUERY_SERVICE_CONFIGA) + 1);
  auto* data = buffer.data();
  if (!QueryServiceConfigA(handle_, data, static_cast<DWORD>(buffer.size() * sizeof(*data)),
                           &needed)) {
    return 3;
  }
  // The text pointers lead into buffer, so the texts have to be taken before it is released on
  // return.
  config.starttype = static_cast<int32_t>(data->dwStartType);
  config.binarypath = data->lpBinaryPathName != nullptr ? data->lpBinaryPathName : "";
  config.displayname = data->lpDisplayName != nullptr ? data->lpDisplayName : "";
  return 0;
}

int Service::GetDependentServices(std::vector<DependentService>& services) const {
  if (handle_ == nullptr) return 1;
  DWORD needed = 0;
  DWORD count = 0;
  // Success with no buffer at all means there is nothing to list, so services stays untouched.
  if (EnumDependentServicesA(handle_, SERVICE_STATE_ALL, nullptr, 0, &needed, &count)) return 0;
  if (GetLastError() != ERROR_MORE_DATA) return 3;
  // needed counts bytes and includes the names the records point to; the division rounds down, and
  // the extra record makes up for it.
  std::vector<ENUM_SERVICE_STATUSA> buffer(needed / sizeof(ENUM_SERVICE_STATUSA) + 1);
  if (!EnumDependentServicesA(handle_, SERVICE_ACTIVE, buffer.data(),
                              static_cast<DWORD>(buffer.size() * sizeof(ENUM_SERVICE_STATUSA)),
                              &needed, &count)) {
    return 2;
  }
  // Entries are appended, so whatever the caller's vector already held stays in front.
  for (DWORD i = 0; i < count; ++i) {
    const auto& entry = buffer[i];
    services.push_back({entry.lpServiceName != nullptr ? entry.lpServiceName : "",
                        entry.lpDisplayName != nullptr ? entry.lpDisplayName : "",
                        entry.ServiceStatus});
  }
  return 0;
}

int Service::Subscribe(ServiceCallback callback, void* context) {
  if (subscribe_ == nullptr) return 1;
  if (handle_ == nullptr) return 2;
  // A second registration would leak the first and call two callbacks.
  if (subscription_ != nullptr) return 4;
  // Callback and context are stored before registering, because a notification may arrive before
  // subscribe_ returns. The system is given this, so the object must stay at its address while
  // subscribed.
  callback_ = callback;
  context_ = context;
  return subscribe_(handle_, SC_EVENT_STATUS_CHANGE, &Service::NotificationHandler, this,
                    &subscription_) == ERROR_SUCCESS
             ? 0
             : 3;
}

void Service::Unsubscribe() {
  // The subscription ends before the callback is cleared. Repeated calls do nothing more, which
  // lets the destructor call this unconditionally.
  if (unsubscribe_ != nullptr && subscription_ != nullptr) unsubscribe_(subscription_);
  subscription_ = nullptr;
  callback_ = nullptr;
  context_ = nullptr;
}

void Service::NotificationHandler(DWORD flags, void* context) {
  auto* service = static_cast<Service*>(context);
  ServiceState state = ServiceState::Other;
  // Without flags the notification does not name a state, so the service is asked directly; if
  // that fails the callback receives Other.
  if (flags != 0) {
    state = NotificationState(flags);
  } else if (service->handle_ != nullptr) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service->handle_, &status)) state = ToServiceState(status.dwCurrentState);
  }
  if (service->callback_ != nullptr) service->callback_(service->context_, state);
}

ServiceManager::~ServiceManager() { Close(); }

int ServiceManager::Open(uint32_t access) {
  // Releases an earlier handle so that reopening does not leak it; after a failed open the manager
  // is closed.
  Close();
  handle_ = OpenSCManagerA(nullptr, nullptr, access);
  return handle_ != nullptr ? 0 : 1;
}

std::shared_ptr<Service> ServiceManager::OpenService(const std::string& name, uint32_t access) {
  if (handle_ == nullptr) return nullptr;
  SC_HANDLE service = OpenServiceA(handle_, name.c_str(), access);
  if (service == nullptr) return nullptr;
  // Ownership of the handle passes to the Service, whose destructor closes it.
  return std::make_shared<Service>(service);
}

void ServiceManager::Close() {
  if (handle_ != nullptr) {
    CloseServiceHandle(handle_);
    // Resetting to null makes a second Close, such as the one in the destructor, harmless.
    handle_ = nullptr;
  }
}

}  // namespace utility
