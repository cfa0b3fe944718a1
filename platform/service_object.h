#pragma once
// What an SC_HANDLE points to; shared by the service-control and notification files.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/service_control.h"
#include "platform/systemd_bus.h"

namespace platform {

struct ServiceObject {
  enum class Kind : uint32_t { kManager = 0x4d474e52, kService = 0x53525643, kClosed = 0 };

  Kind kind = Kind::kClosed;
  DWORD access = 0;
  std::mutex mutex;  // the bus connection is not safe for two threads at once
  systemd::BusPtr bus;
  std::string unit;  // services only
  std::string path;  // services only: the unit's object path
};

// The object behind a handle of the given kind; null, with ERROR_INVALID_HANDLE set, otherwise.
ServiceObject* CheckHandle(SC_HANDLE handle, ServiceObject::Kind kind);

// Reads the unit's ActiveState into a SERVICE_STATUS; ERROR_SUCCESS or the error number.
DWORD ReadServiceStatus(sd_bus* bus, const std::string& path, SERVICE_STATUS* status);

}  // namespace platform
