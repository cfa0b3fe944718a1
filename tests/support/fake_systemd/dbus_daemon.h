#pragma once
// A private message bus for one test: a dbus-daemon with its own configuration, listening on a
// socket in its own temporary folder, never the machine's bus.

#include <sys/types.h>

#include <string>

namespace fake_systemd {

class DbusDaemon {
 public:
  // Starts the daemon and waits (bounded) for its address; throws std::runtime_error.
  DbusDaemon();
  ~DbusDaemon();
  DbusDaemon(const DbusDaemon&) = delete;
  DbusDaemon& operator=(const DbusDaemon&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  std::string address_;
};

// Points DBUS_SYSTEM_BUS_ADDRESS at an address while it lives; restores the old value after.
class ScopedSystemBus {
 public:
  explicit ScopedSystemBus(const std::string& address);
  ~ScopedSystemBus();
  ScopedSystemBus(const ScopedSystemBus&) = delete;
  ScopedSystemBus& operator=(const ScopedSystemBus&) = delete;

 private:
  bool had_value_ = false;
  std::string old_value_;
};

}  // namespace fake_systemd
