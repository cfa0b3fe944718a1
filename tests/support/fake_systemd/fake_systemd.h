#pragma once
// A fake systemd manager on a test bus: org.freedesktop.systemd1 with the Manager methods that
// service control uses and one object per unit, served by sd-bus on a thread of its own.
//
// | method                         | effect on the unit                     |
// |--------------------------------|----------------------------------------|
// | LoadUnit                       | unknown names load as "not-found"      |
// | StartUnit / StopUnit           | ActiveState "active" / "inactive"      |
// | EnableUnitFiles / DisableUnitFiles / MaskUnitFiles / UnmaskUnitFiles | UnitFileState |
// | Reload                         | recorded only                          |
// | Subscribe                      | recorded; the caller is a subscriber   |
//
// Every call is recorded as "Method arg1 arg2 ..." (string arguments only).

#include <systemd/sd-bus.h>

#include <condition_variable>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_systemd/dbus_daemon.h"

namespace fake_systemd {

struct Unit {
  std::string name;
  std::string description;
  std::string load_state = "loaded";
  std::string active_state = "inactive";
  std::string unit_file_state = "disabled";
  std::vector<std::string> required_by;
  std::vector<std::string> wanted_by;
  std::string exec_path;  // empty: no ExecStart line
};

class FakeSystemd {
 public:
  // Connects to the bus at `address`, takes the name and starts serving; throws on failure.
  explicit FakeSystemd(const std::string& address);
  ~FakeSystemd();
  FakeSystemd(const FakeSystemd&) = delete;
  FakeSystemd& operator=(const FakeSystemd&) = delete;

  void AddUnit(const Unit& unit);
  Unit GetUnit(const std::string& name) const;
  // Changes ActiveState and, unless told not to, emits PropertiesChanged with it as systemd does.
  void SetActiveState(const std::string& name, const std::string& state, bool emit = true);
  // Emits PropertiesChanged naming ActiveState as invalidated, without its value.
  void InvalidateActiveState(const std::string& name);

  // Manager calls other than LoadUnit, GetUnit and Subscribe fail with this D-Bus error name
  // (empty: they succeed). polkit's refusal is "...InteractiveAuthorizationRequired".
  void DenyCalls(const std::string& error_name);
  // Property reads fail with org.freedesktop.DBus.Error.AccessDenied.
  void DenyProperties(bool deny);
  // At the `read`-th read of the unit's ActiveState from now on (counting from 1), the unit
  // moves to `state` between the read and its answer: the change is emitted, every subscriber
  // is pinged, and only then the read is answered with the state it asked for. A connection
  // handles its messages in order, and the signal went out before the ping on this one
  // connection: when every ping is answered, every subscriber has handled the change.
  void ChangeActiveStateDuringRead(const std::string& name, int read, const std::string& state);
  // How many such changes were handled by every subscriber before their read was answered.
  int ChangesHandledDuringRead() const;

  std::vector<std::string> Calls() const;
  // Waits (bounded) until `call` has been recorded.
  bool WaitForCall(const std::string& call, std::chrono::milliseconds timeout) const;

  static std::string UnitPath(const std::string& name);

  // sd-bus entry points.
  static int OnMethod(sd_bus_message* message, void* userdata, sd_bus_error* error);
  static int OnProperty(sd_bus* bus, const char* path, const char* interface,
                        const char* property, sd_bus_message* reply, void* userdata,
                        sd_bus_error* error);

 private:
  struct UnitObject;
  struct Handler;

  void Run();
  // Runs `task` on the bus thread and waits for it.
  void Post(std::function<void()> task);
  void RegisterUnit(const std::string& name);  // bus thread, mutex held
  void EmitActiveState(const std::string& name, bool with_value);  // bus thread
  // Pings every subscriber that is still connected; false when one does not answer in time.
  bool PingSubscribers();  // bus thread
  // Counts a read of `name`'s ActiveState and makes the change armed for it.
  void ChangeDuringRead(const std::string& name);  // bus thread
  void Record(std::string call);

  int HandleMethod(sd_bus_message* message, sd_bus_error* error);

  sd_bus* bus_ = nullptr;
  int wake_fd_ = -1;
  bool stop_ = false;  // bus thread only

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Unit> units_;
  std::map<std::string, std::unique_ptr<UnitObject>> objects_;
  std::vector<std::function<void()>> tasks_;
  std::vector<std::string> calls_;
  std::string deny_calls_;
  bool deny_properties_ = false;
  unsigned next_job_ = 1;
  std::vector<std::string> subscribers_;  // unique names of the callers of Subscribe
  struct LateChange {
    std::string unit;
    int read = 0;  // the read it waits for; 0: none armed
    int reads = 0;
    std::string state;
  } late_change_;
  int late_changes_handled_ = 0;

  std::thread thread_;
};

// The whole fixture: a private bus, DBUS_SYSTEM_BUS_ADDRESS pointed at it, and the fake manager.
class TestSystem {
 public:
  TestSystem() : bus_address_(daemon_.address()), systemd_(daemon_.address()) {}
  FakeSystemd& systemd() { return systemd_; }
  const std::string& address() const { return daemon_.address(); }

 private:
  DbusDaemon daemon_;
  ScopedSystemBus bus_address_;
  FakeSystemd systemd_;
};

}  // namespace fake_systemd
