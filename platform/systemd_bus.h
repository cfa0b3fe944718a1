#pragma once
// sd-bus plumbing shared by the service-control and notification files of this layer.

#include <systemd/sd-bus.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::systemd {

inline constexpr const char* kDestination = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
inline constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
inline constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

struct MessageDeleter {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// A new connection to the system bus; null, with the last error set, when it cannot be reached.
BusPtr OpenSystemBus();

// The Windows error number of a failed call: the D-Bus error name decides, then the errno.
DWORD ToWindowsError(int result, const sd_bus_error* error);

// Each returns ERROR_SUCCESS or the Windows error number of the failure.
DWORD GetStringProperty(sd_bus* bus, const std::string& path, const char* interface,
                        const char* name, std::string* value);
DWORD GetStringListProperty(sd_bus* bus, const std::string& path, const char* interface,
                            const char* name, std::vector<std::string>* value);
DWORD GetFirstExecPath(sd_bus* bus, const std::string& path, std::string* exec_path);
// The object path of a unit that systemd knows (LoadState other than "not-found").
DWORD LoadUnit(sd_bus* bus, const std::string& unit, std::string* path);

}  // namespace platform::systemd
