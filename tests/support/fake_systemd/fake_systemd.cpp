/*
 * Plays systemd's manager and unit objects on a bus, so that a client can load, start, stop,
 * enable and mask units that exist only in a map. One thread owns the bus connection while it
 * runs: it executes posted tasks, dispatches messages to the method and property handlers, and
 * sleeps until either arrives. Test threads reach the bus through Post, while plain state is
 * shared under mutex_. Each method call is recorded as text before it is answered, and a change of
 * active state can be announced by signal. A test can also have a state change in the middle of a
 * property read.
 */
#include "support/fake_systemd/fake_systemd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fake_systemd {

namespace {

constexpr const char* kUnitPrefix = "/org/freedesktop/systemd1/unit";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";

}  // namespace

// The userdata of a unit's two vtables: it leads a property read back to the server and the unit's
// entry. It holds the name, not a pointer to the Unit, so AddUnit can replace the state at any
// time. It must stay at one address while the vtables are registered.
struct FakeSystemd::UnitObject {
  FakeSystemd* owner;
  std::string name;
};

namespace {

#define FAKE_METHOD(name, in, out) \
  SD_BUS_METHOD(name, in, out, FakeSystemd_OnMethod, SD_BUS_VTABLE_UNPRIVILEGED)

}  // namespace

// Free functions so that the vtables can be constant tables.
int FakeSystemd_OnMethod(sd_bus_message* message, void* userdata, sd_bus_error* error);
int FakeSystemd_OnProperty(sd_bus* bus, const char* path, const char* interface,
                           const char* property, sd_bus_message* reply, void* userdata,
                           sd_bus_error* error);

int FakeSystemd_OnMethod(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  return FakeSystemd::OnMethod(message, userdata, error);
}

int FakeSystemd_OnProperty(sd_bus* bus, const char* path, const char* interface,
                           const char* property, sd_bus_message* reply, void* userdata,
                           sd_bus_error* error) {
  return FakeSystemd::OnProperty(bus, path, interface, property, reply, userdata, error);
}

namespace {

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    FAKE_METHOD("LoadUnit", "s", "o"),
    FAKE_METHOD("GetUnit", "s", "o"),
    FAKE_METHOD("StartUnit", "ss", "o"),
    FAKE_METHOD("StopUnit", "ss", "o"),
    FAKE_METHOD("EnableUnitFiles", "asbb", "ba(sss)"),
    FAKE_METHOD("DisableUnitFiles", "asb", "a(sss)"),
    FAKE_METHOD("MaskUnitFiles", "asbb", "a(sss)"),
    FAKE_METHOD("UnmaskUnitFiles", "asb", "a(sss)"),
    FAKE_METHOD("Reload", "", ""),
    FAKE_METHOD("Subscribe", "", ""),
    SD_BUS_VTABLE_END};

// Offset 0 hands the registered userdata to the handler unchanged, here the UnitObject.
#define FAKE_PROPERTY(name, type, flags) SD_BUS_PROPERTY(name, type, FakeSystemd_OnProperty, 0, flags)

const sd_bus_vtable kUnitVtable[] = {
    SD_BUS_VTABLE_START(0),
    FAKE_PROPERTY("Id", "s", SD_BUS_VTABLE_PROPERTY_CONST),
    FAKE_PROPERTY("Description", "s", 0),
    FAKE_PROPERTY("LoadState", "s", 0),
    FAKE_PROPERTY("ActiveState", "s", SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    FAKE_PROPERTY("SubState", "s", SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    FAKE_PROPERTY("UnitFileState", "s", 0),
    FAKE_PROPERTY("RequiredBy", "as", 0),
    FAKE_PROPERTY("WantedBy", "as", 0),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kServiceVtable[] = {
    SD_BUS_VTABLE_START(0),
    FAKE_PROPERTY("ExecStart", "a(sasbttttuii)", 0),
    SD_BUS_VTABLE_END};

// States without a special case are their own sub-state: "failed" gives "failed".
std::string SubStateOf(const std::string& active_state) {
  if (active_state == "active") return "running";
  if (active_state == "inactive") return "dead";
  return active_state;
}

// The first error is kept in r and stops further appends, so the caller sees the cause.
int AppendStrings(sd_bus_message* reply, const std::vector<std::string>& list) {
  int r = sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "s");
  for (const auto& item : list) {
    if (r >= 0) r = sd_bus_message_append(reply, "s", item.c_str());
  }
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

}  // namespace

// The objects are registered before the name is requested, so a client that sees the name finds
// the manager in place. The thread starts last; until then the constructor may use the bus itself.
FakeSystemd::FakeSystemd(const std::string& address) {
  int r = sd_bus_new(&bus_);
  if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
  if (r >= 0) r = sd_bus_start(bus_);
  if (r >= 0) {
    r = sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/systemd1",
                                 "org.freedesktop.systemd1.Manager", kManagerVtable, this);
  }
  if (r >= 0) r = sd_bus_request_name(bus_, "org.freedesktop.systemd1", 0);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (r < 0 || wake_fd_ < 0) {
    sd_bus_flush_close_unref(bus_);
    if (wake_fd_ >= 0) close(wake_fd_);
    throw std::runtime_error(std::string("fake systemd cannot serve: ") + std::strerror(-r));
  }
  thread_ = std::thread([this] { Run(); });
}

// The flag is set by a task on the bus thread, which also wakes the thread if it sleeps. The bus
// and the descriptor are released only after the join, when nothing uses them any more.
FakeSystemd::~FakeSystemd() {
  Post([this] { stop_ = true; });
  thread_.join();
  sd_bus_flush_close_unref(bus_);
  close(wake_fd_);
}

// Characters not allowed in an object path are escaped: "a.service" ends up as
// ".../unit/a_2eservice". sd-bus allocates the result, which is freed here after copying.
std::string FakeSystemd::UnitPath(const std::string& name) {
  char* path = nullptr;
  if (sd_bus_path_encode(kUnitPrefix, name.c_str(), &path) < 0) throw std::bad_alloc();
  std::string result = path;
  free(path);
  return result;
}

// Each round runs the posted tasks, then handles bus messages until none is left, then sleeps. A
// bus error ends the loop.
void FakeSystemd::Run() {
  while (!stop_) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // The tasks are taken out under the lock but run without it, because they lock mutex_
      // themselves.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    // Checked again because the stop request is itself one of the tasks; without this the thread
    // could go to sleep in poll with nobody left to wake it.
    if (stop_) break;
    int r;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (r < 0) break;
    // Drained before the check: a task posted after it makes the descriptor readable again.
    uint64_t drained;
    (void)!read(wake_fd_, &drained, sizeof drained);
    {
      std::lock_guard lock(mutex_);
      // A task posted while messages were being handled may have had its wake-up drained just now,
      // so go round again instead of sleeping.
      if (!tasks_.empty()) continue;
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                     {wake_fd_, POLLIN, 0}};
    poll(fds, 2, -1);
  }
}

// Runs a task on the bus thread and returns once it has finished. It must not be called from that
// thread, which would wait for itself, nor with mutex_ held, as both the queueing and the
// completion need it.
void FakeSystemd::Post(std::function<void()> task) {
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    // The wrapper refers to done on the caller's stack, which is one reason why a timeout below
    // cannot simply return.
    tasks_.push_back([&, task = std::move(task)] {
      task();
      // Setting done under the mutex keeps the waiter from missing it between its check and its
      // sleep.
      std::lock_guard inner(mutex_);
      done = true;
      changed_.notify_all();
    });
  }
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
    std::abort();  // the bus thread is stuck: nothing sensible is left to test
  }
}

// Called on the bus thread with mutex_ held. A name gets its objects once; adding the unit again
// replaces only its state.
void FakeSystemd::RegisterUnit(const std::string& name) {
  if (objects_.count(name) != 0) return;
  auto object = std::make_unique<UnitObject>(UnitObject{this, name});
  std::string path = UnitPath(name);
  sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.systemd1.Unit",
                           kUnitVtable, object.get());
  sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.systemd1.Service",
                           kServiceVtable, object.get());
  objects_[name] = std::move(object);
}

void FakeSystemd::AddUnit(const Unit& unit) {
  Post([this, unit] {
    std::lock_guard lock(mutex_);
    units_[unit.name] = unit;
    RegisterUnit(unit.name);
  });
}

Unit FakeSystemd::GetUnit(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = units_.find(name);
  // An unknown name gives a default Unit, not an error.
  return it != units_.end() ? it->second : Unit{};
}

// With emit false the state changes silently, and a client finds out only by reading the property.
void FakeSystemd::SetActiveState(const std::string& name, const std::string& state, bool emit) {
  Post([this, name, state, emit] {
    {
      std::lock_guard lock(mutex_);
      units_[name].active_state = state;
    }
    // Sent after the lock is released, since EmitActiveState takes it again.
    if (emit) EmitActiveState(name, true);
  });
}

// The signal names ActiveState as changed without its value, so the client has to read it.
void FakeSystemd::InvalidateActiveState(const std::string& name) {
  Post([this, name] { EmitActiveState(name, false); });
}

// Must run on the bus thread without mutex_. The body is the interface name, a dictionary of
// changed values and a list of invalidated names; ActiveState appears in exactly one of the last
// two.
void FakeSystemd::EmitActiveState(const std::string& name, bool with_value) {
  std::string state;
  {
    std::lock_guard lock(mutex_);
    state = units_[name].active_state;
  }
  sd_bus_message* signal = nullptr;
  std::string path = UnitPath(name);
  int r = sd_bus_message_new_signal(bus_, &signal, path.c_str(), "org.freedesktop.DBus.Properties",
                                    "PropertiesChanged");
  if (r >= 0) r = sd_bus_message_append(signal, "s", "org.freedesktop.systemd1.Unit");
  if (r >= 0) r = sd_bus_message_open_container(signal, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r >= 0 && with_value) {
    // Other properties come along, as they do from systemd.
    r = sd_bus_message_append(signal, "{sv}", "SubState", "s", SubStateOf(state).c_str());
    if (r >= 0) r = sd_bus_message_append(signal, "{sv}", "ActiveState", "s", state.c_str());
  }
  if (r >= 0) r = sd_bus_message_close_container(signal);
  if (r >= 0) r = AppendStrings(signal, with_value ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"ActiveState"});
  if (r >= 0) r = sd_bus_send(bus_, signal, nullptr);
  sd_bus_message_unref(signal);
  if (r < 0) std::abort();
}

// Arms one change, replacing an earlier one. Reads of the unit's ActiveState count from 1: with 2,
// the first read passes and the second triggers the change. A read of 0 disarms it.
void FakeSystemd::ChangeActiveStateDuringRead(const std::string& name, int read,
                                              const std::string& state) {
  std::lock_guard lock(mutex_);
  late_change_ = LateChange{name, read, 0, state};
}

int FakeSystemd::ChangesHandledDuringRead() const {
  std::lock_guard lock(mutex_);
  return late_changes_handled_;
}

// Runs inside a property read, on the bus thread and without mutex_. It returns only after the
// subscribers have answered or failed to, so the reader gets its reply after the signal has gone
// out.
void FakeSystemd::ChangeDuringRead(const std::string& name) {
  std::string state;
  {
    std::lock_guard lock(mutex_);
    LateChange& change = late_change_;
    if (change.read == 0 || change.unit != name || ++change.reads < change.read) return;
    state = change.state;
    // Disarmed before anything is sent, so the change happens once.
    change = LateChange{};
    units_[name].active_state = state;
  }
  EmitActiveState(name, true);
  const bool handled = PingSubscribers();
  std::lock_guard lock(mutex_);
  // Counted only if no subscriber failed to answer, so a test can tell that the signal got through
  // before the read was answered.
  if (handled) ++late_changes_handled_;
}

// The bus keeps messages from one sender to one receiver in order, so an answer to this ping shows
// that the earlier signal has arrived. One failure makes the result false, but the remaining
// subscribers are still pinged.
bool FakeSystemd::PingSubscribers() {
  std::vector<std::string> subscribers;
  {
    std::lock_guard lock(mutex_);
    // Copied so that mutex_ is free during the blocking calls, which can take seconds.
    subscribers = subscribers_;
  }
  bool answered = true;
  for (const auto& subscriber : subscribers) {
    sd_bus_message* ping = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus_, &ping, subscriber.c_str(), "/",
                                           "org.freedesktop.DBus.Peer", "Ping");
    // Bounded: a subscriber stuck in a call to this thread would never answer.
    if (r >= 0) r = sd_bus_call(bus_, ping, 5'000'000, &error, &reply);
    // A subscriber that has gone away has nothing left to handle.
    if (r < 0 && !sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) &&
        !sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
      answered = false;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(ping);
  }
  return answered;
}

// The given D-Bus error name answers calls that act on units or reload; an empty name lifts the
// refusal. Loading, looking up and subscribing are answered before this is checked.
void FakeSystemd::DenyCalls(const std::string& error_name) {
  std::lock_guard lock(mutex_);
  deny_calls_ = error_name;
}

void FakeSystemd::DenyProperties(bool deny) {
  std::lock_guard lock(mutex_);
  deny_properties_ = deny;
}

std::vector<std::string> FakeSystemd::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Looks through the whole history, so a call made before the wait counts at once. The text must
// match exactly, for example "StartUnit a.service replace".
bool FakeSystemd::WaitForCall(const std::string& call, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
  });
}

void FakeSystemd::Record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  // Post waits on the same condition variable; each waiter checks its own condition, so a wake-up
  // meant for another does no harm.
  changed_.notify_all();
}

int FakeSystemd::OnMethod(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  return static_cast<FakeSystemd*>(userdata)->HandleMethod(message, error);
}

// Reads the arguments by the shape of the method, records the call, then answers from the unit
// map. The order of the checks below decides which error a client sees.
int FakeSystemd::HandleMethod(sd_bus_message* message, sd_bus_error* error) {
  std::string method = sd_bus_message_get_member(message);
  std::vector<std::string> names;
  std::string mode;
  int r;
  if (method == "LoadUnit" || method == "GetUnit") {
    const char* name = nullptr;
    if ((r = sd_bus_message_read(message, "s", &name)) < 0) return r;
    names.push_back(name);
  } else if (method == "StartUnit" || method == "StopUnit") {
    const char* name = nullptr;
    const char* job_mode = nullptr;
    if ((r = sd_bus_message_read(message, "ss", &name, &job_mode)) < 0) return r;
    names.push_back(name);
    mode = job_mode;
  } else if (method != "Reload" && method != "Subscribe") {
    // Only the leading list of names is read; the boolean flags after it are not used. The list
    // and its strings belong to the caller and are freed here.
    char** list = nullptr;
    if ((r = sd_bus_message_read_strv(message, &list)) < 0) return r;
    for (char** item = list; *item != nullptr; ++item) {
      names.push_back(*item);
      free(*item);
    }
    free(list);
  }
  std::string call = method;
  for (const auto& name : names) call += " " + name;
  if (!mode.empty()) call += " " + mode;
  // Recorded before any refusal, so denied and failed calls show up in the history too. Record
  // takes mutex_, so it comes before the lock below.
  Record(call);

  std::unique_lock lock(mutex_);
  const char* sender = sd_bus_message_get_sender(message);
  // The unique bus name is kept as the address for later pings.
  if (method == "Subscribe" && sender != nullptr) subscribers_.emplace_back(sender);
  if (method == "LoadUnit") {
    // Loading an unknown unit succeeds, as with systemd: it gets an object whose load state is
    // "not-found". Later attempts to start or enable it are refused below.
    if (units_.count(names[0]) == 0) {
      Unit unit;
      unit.name = names[0];
      unit.load_state = "not-found";
      unit.unit_file_state = "";
      units_[names[0]] = unit;
      RegisterUnit(names[0]);
    }
    return sd_bus_reply_method_return(message, "o", UnitPath(names[0]).c_str());
  }
  if (method == "GetUnit") {
    // Unlike LoadUnit, this never creates an entry.
    if (units_.count(names[0]) == 0) return sd_bus_error_set(error, kNoSuchUnit, "no such unit");
    return sd_bus_reply_method_return(message, "o", UnitPath(names[0]).c_str());
  }
  if (method == "Subscribe") return sd_bus_reply_method_return(message, "");
  if (!deny_calls_.empty()) return sd_bus_error_set(error, deny_calls_.c_str(), "refused");
  // The names are all checked before one is changed, so a call with an unknown unit leaves the
  // others as they were.
  for (const auto& name : names) {
    if (units_.count(name) == 0 || units_[name].load_state == "not-found") {
      return sd_bus_error_set(error, kNoSuchUnit, "no such unit");
    }
  }
  if (method == "StartUnit" || method == "StopUnit") {
    Unit& unit = units_[names[0]];
    // A prefix test, so "masked-runtime" is refused as well as "masked".
    if (method == "StartUnit" && unit.unit_file_state.rfind("masked", 0) == 0) {
      return sd_bus_error_set(error, "org.freedesktop.systemd1.UnitMasked", "unit is masked");
    }
    std::string new_state = method == "StartUnit" ? "active" : "inactive";
    // Starting a unit that is already active still returns a new job, but sends no signal.
    bool changed = unit.active_state != new_state;
    unit.active_state = new_state;
    std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(next_job_++);
    // EmitActiveState locks mutex_ itself. The unit reference must not be used after this point.
    lock.unlock();
    r = sd_bus_reply_method_return(message, "o", job.c_str());
    if (changed) EmitActiveState(names[0], true);
    return r;
  }
  const std::map<std::string, std::string> file_states = {
      {"EnableUnitFiles", "enabled"}, {"DisableUnitFiles", "disabled"}, {"MaskUnitFiles", "masked"}};
  // Reload has no names, so it passes through here without changing anything.
  for (const auto& name : names) {
    Unit& unit = units_[name];
    if (method == "UnmaskUnitFiles") {
      // Only a masked unit changes: unmasking an enabled one leaves it enabled.
      if (unit.unit_file_state == "masked") unit.unit_file_state = "disabled";
    } else if (file_states.count(method) != 0) {
      unit.unit_file_state = file_states.at(method);
    }
  }
  // The replies report no file changes: the 0 for the array is its element count, and the one
  // before it here is the boolean.
  if (method == "EnableUnitFiles") return sd_bus_reply_method_return(message, "ba(sss)", 0, 0);
  if (method == "Reload") return sd_bus_reply_method_return(message, "");
  return sd_bus_reply_method_return(message, "a(sss)", 0);
}

// Serves both the Unit and the Service table, on the bus thread. The value is appended to a reply
// that sd-bus has already opened.
int FakeSystemd::OnProperty(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                            const char* property, sd_bus_message* reply, void* userdata,
                            sd_bus_error* error) {
  auto* object = static_cast<UnitObject*>(userdata);
  FakeSystemd* self = object->owner;
  std::unique_lock lock(self->mutex_);
  if (self->deny_properties_) {
    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "property read refused");
  }
  const Unit& unit = self->units_[object->name];
  std::string name = property;
  if (name == "Id") return sd_bus_message_append(reply, "s", unit.name.c_str());
  if (name == "Description") return sd_bus_message_append(reply, "s", unit.description.c_str());
  if (name == "LoadState") return sd_bus_message_append(reply, "s", unit.load_state.c_str());
  if (name == "ActiveState") {
    // Taken before the armed change, so this read returns the old value after the signal has
    // announced the new one. With "inactive" changing to "active", the client gets the signal for
    // "active" first and then "inactive" as its reply, and must not let the late answer win.
    const std::string answer = unit.active_state;
    // ChangeDuringRead takes mutex_ and waits for subscribers. The unit reference is not used
    // after this, only the copy.
    lock.unlock();
    self->ChangeDuringRead(object->name);
    return sd_bus_message_append(reply, "s", answer.c_str());
  }
  if (name == "SubState") {
    return sd_bus_message_append(reply, "s", SubStateOf(unit.active_state).c_str());
  }
  if (name == "UnitFileState") {
    return sd_bus_message_append(reply, "s", unit.unit_file_state.c_str());
  }
  if (name == "RequiredBy") return AppendStrings(reply, unit.required_by);
  if (name == "WantedBy") return AppendStrings(reply, unit.wanted_by);
  if (name == "ExecStart") {
    // Without an executable path the array stays empty. Otherwise it has one entry: the path, a
    // list of 2 arguments (the path again and "--serve"), and zeros. The uint64_t casts matter
    // because the values are variadic and must have the width that "t" names.
    int r = sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(sasbttttuii)");
    if (r >= 0 && !unit.exec_path.empty()) {
      r = sd_bus_message_append(reply, "(sasbttttuii)", unit.exec_path.c_str(), 2,
                                unit.exec_path.c_str(), "--serve", 0, uint64_t{0}, uint64_t{0},
                                uint64_t{0}, uint64_t{0}, 0u, 0, 0);
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
  }
  return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "unknown property");
}

}  // namespace fake_systemd
