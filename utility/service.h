#pragma once
// The service control manager wrapper: query, start, stop, configure and watch one service.
// Every operation returns 0 or the number of the step that failed; nothing throws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/service_control.h"
#include "platform/service_notify.h"

namespace utility {

enum class ServiceState : int32_t {
  Other = 0,  // pending, paused, or a notification without a usable state
  Stopped = 1,
  Running = 2,
};

using ServiceCallback = void (*)(void* context, ServiceState state);

struct ServiceConfig {
  int32_t starttype = 0;
  std::string binarypath;
  std::string displayname;
};

struct DependentService {
  std::string name;
  std::string displayname;
  platform::SERVICE_STATUS status{};
};

class Service {
 public:
  // Takes ownership of the handle; looks up the optional notification functions.
  explicit Service(platform::SC_HANDLE handle);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // 0 ok, 1 no handle, 2 query failed; `state` is written only on success.
  int GetState(ServiceState& state) const;
  // 0 ok, 1 no handle, 2 failed. Neither waits for the service.
  int Start();
  int Stop();
  // 0 ok, 1 no handle, 2 failed.
  int SetStartType(uint32_t start_type);
  // 0 ok, 1 no handle, 2 size query did not report ERROR_INSUFFICIENT_BUFFER, 3 query failed.
  int GetConfig(ServiceConfig& config) const;
  // Appends the active dependents. 0 ok (also when there are none), 1 no handle,
  // 2 enumeration failed, 3 size query failed with an error other than ERROR_MORE_DATA.
  int GetDependentServices(std::vector<DependentService>& services) const;
  // 0 ok, 1 notifications unavailable, 2 no handle, 3 the system refused, 4 already subscribed.
  // The callback runs on the notification thread.
  int Subscribe(ServiceCallback callback, void* context);
  // Returns only after a running callback has returned; no callback runs afterwards.
  void Unsubscribe();

 private:
  static void NotificationHandler(platform::DWORD flags, void* context);

  platform::SC_HANDLE handle_ = nullptr;
  platform::PSC_NOTIFICATION_REGISTRATION subscription_ = nullptr;
  ServiceCallback callback_ = nullptr;
  void* context_ = nullptr;
  platform::HMODULE sechost_ = nullptr;
  platform::SubscribeServiceChangeNotificationsFn subscribe_ = nullptr;
  platform::UnsubscribeServiceChangeNotificationsFn unsubscribe_ = nullptr;
};

class ServiceManager {
 public:
  ServiceManager() = default;
  ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // 0 opened, 1 failed. Closes a handle already held first.
  int Open(uint32_t access);
  // Empty when the manager is closed or the service cannot be opened. The service stays
  // usable after the manager is closed.
  std::shared_ptr<Service> OpenService(const std::string& name, uint32_t access);
  void Close();

 private:
  platform::SC_HANDLE handle_ = nullptr;
};

// The state that a SERVICE_STATUS current state stands for.
ServiceState ToServiceState(platform::DWORD current_state);

// The state that notification flags stand for; Other when they name neither (flags 0 included).
ServiceState NotificationState(platform::DWORD flags);

}  // namespace utility
