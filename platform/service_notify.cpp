/*
 * Reports state changes of a unit to a callback from a thread that belongs to the subscription.
 * Subscribing opens a separate bus connection, registers for the unit's PropertiesChanged signals,
 * reads the current state as a baseline and then starts the thread. That thread alternates between
 * dispatching bus messages and sleeping in poll until the bus or an eventfd wakes it.
 * Unsubscribing sets a stop flag, signals the eventfd and joins the thread, or leaves the cleanup
 * to the thread when called from inside the callback.
 */
#include "platform/service_notify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/service_object.h"
#include "platform/systemd_bus.h"

namespace platform {

// Holds its own connection and a copy of the path, so the service handle may be closed while the
// subscription runs.
struct ServiceNotification {
  systemd::BusPtr bus;
  std::string path;
  PSC_NOTIFICATION_CALLBACK callback = nullptr;
  PVOID context = nullptr;
  std::string last_state;  // only touched by the thread once it runs
  int wake_fd = -1;
  // Atomic because the unsubscribing thread sets it while the subscription's thread reads it.
  std::atomic<bool> stop{false};
  bool owned_by_thread = false;  // set when unsubscribed from inside the callback
  std::thread thread;

  // The thread must be joined, detached or never started by now, since destroying a joinable
  // std::thread ends the process.
  ~ServiceNotification() {
    if (wake_fd >= 0) close(wake_fd);
  }
};

namespace {

struct StateFlag {
  std::string_view state;
  DWORD flag;
};

constexpr StateFlag kStateFlags[] = {
    {"active", SERVICE_NOTIFY_RUNNING},       {"inactive", SERVICE_NOTIFY_STOPPED},
    {"failed", SERVICE_NOTIFY_STOPPED},       {"activating", SERVICE_NOTIFY_START_PENDING},
    {"deactivating", SERVICE_NOTIFY_STOP_PENDING},
};

// Reads ActiveState out of a PropertiesChanged signal: 1 with its value, 2 when it was only
// invalidated, 0 when the signal does not concern it, negative on a malformed message.
int ReadActiveState(sd_bus_message* message, std::string* state) {
  // The body is an interface name, an array of name and variant pairs, and a list of invalidated
  // names; the reads must follow that order.
  const char* interface = nullptr;
  int r = sd_bus_message_read(message, "s", &interface);
  if (r < 0) return r;
  if (std::strcmp(interface, systemd::kUnitInterface) != 0) return 0;
  r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    if ((r = sd_bus_message_read(message, "s", &name)) < 0) return r;
    if (std::strcmp(name, "ActiveState") == 0) {
      const char* value = nullptr;
      if ((r = sd_bus_message_read(message, "v", "s", &value)) < 0) return r;
      *state = value;
      return 1;
    }
    // The variant must be consumed before the entry can be left, and the entry left before the
    // next can be entered.
    if ((r = sd_bus_message_skip(message, "v")) < 0) return r;
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  if (r < 0) return r;
  if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  char** invalidated = nullptr;
  if ((r = sd_bus_message_read_strv(message, &invalidated)) < 0) return r;
  int found = 0;
  // The loop does not stop at a match, because each string has to be freed along with the array.
  for (char** item = invalidated; item != nullptr && *item != nullptr; ++item) {
    if (std::strcmp(*item, "ActiveState") == 0) found = 2;
    free(*item);
  }
  free(invalidated);
  return found;
}

// Runs on the subscription's thread, inside sd_bus_process. Malformed signals are ignored and 0 is
// returned, so one of them does not end the subscription. An invalidated state carries no value
// and reaches the callback with flags 0. The comparison is by word: "inactive" followed by
// "failed" is reported, though both give SERVICE_NOTIFY_STOPPED.
int OnPropertiesChanged(sd_bus_message* message, void* userdata, sd_bus_error* /*error*/) {
  auto* registration = static_cast<ServiceNotification*>(userdata);
  std::string state;
  int r = ReadActiveState(message, &state);
  if (r <= 0 || registration->stop.load()) return 0;
  DWORD flags = 0;
  if (r == 1) {
    // systemd repeats ActiveState in every change of the unit; only a new state is news.
    if (state == registration->last_state) return 0;
    registration->last_state = state;
    flags = NotifyFlagOf(state);
  }
  registration->callback(flags, registration->context);
  return 0;
}

void Run(ServiceNotification* registration) {
  sd_bus* bus = registration->bus.get();
  while (!registration->stop.load()) {
    int r;
    // Drains the connection before sleeping, since messages already buffered by the library would
    // not make the descriptor readable.
    while ((r = sd_bus_process(bus, nullptr)) > 0) {
      if (registration->stop.load()) break;
    }
    if (r < 0 || registration->stop.load()) break;  // the bus went away, or we were told to end
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                     {registration->wake_fd, POLLIN, 0}};
    uint64_t timeout_usec = UINT64_MAX;
    // Gives an absolute CLOCK_MONOTONIC time in microseconds, or UINT64_MAX for none, whereas poll
    // wants a relative number of milliseconds.
    sd_bus_get_timeout(bus, &timeout_usec);
    int timeout_ms = -1;
    if (timeout_usec != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      uint64_t now_usec = static_cast<uint64_t>(now.tv_sec) * 1000000u + now.tv_nsec / 1000;
      // Rounds up so that poll does not wake too early and spin: 1500 microseconds left give (1500
      // + 999) / 1000 = 2 ms. The cap of 60000 keeps the value within an int; a longer wait just
      // goes round the loop again.
      timeout_ms = timeout_usec <= now_usec
                       ? 0
                       : static_cast<int>(std::min<uint64_t>((timeout_usec - now_usec + 999) / 1000, 60000));
    }
    if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) break;
  }
  // The flag needs no atomic, as it is set on this same thread from inside the callback. If the
  // loop ended because the bus failed, the registration stays alive until it is unsubscribed.
  if (registration->owned_by_thread) delete registration;
}

}  // namespace

DWORD NotifyFlagOf(std::string_view active_state) {
  for (const auto& entry : kStateFlags) {
    if (entry.state == active_state) return entry.flag;
  }
  return SERVICE_NOTIFY_START_PENDING;  // as ServiceStateOf: in transition
}

// Returns its error number directly. Until the release at the end a unique_ptr owns the
// registration, so each early return frees the connection and the eventfd.
DWORD SubscribeServiceChangeNotifications(SC_HANDLE handle, DWORD event_type,
                                          PSC_NOTIFICATION_CALLBACK callback, PVOID context,
                                          PSC_NOTIFICATION_REGISTRATION* out) {
  ServiceObject* service = CheckHandle(handle, ServiceObject::Kind::kService);
  if (service == nullptr) return ERROR_INVALID_HANDLE;
  if (event_type != SC_EVENT_STATUS_CHANGE || callback == nullptr || out == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if ((service->access & SERVICE_QUERY_STATUS) == 0) return ERROR_ACCESS_DENIED;

  auto registration = std::make_unique<ServiceNotification>();
  registration->bus = systemd::OpenSystemBus();
  if (!registration->bus) return GetLastError();
  registration->path = service->path;
  registration->callback = callback;
  registration->context = context;
  registration->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (registration->wake_fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  sd_bus* bus = registration->bus.get();

  // systemd sends unit signals only to clients that subscribed.
  systemd::BusError error;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, systemd::kDestination, systemd::kManagerPath,
                             systemd::kManagerInterface, "Subscribe", error.get(), &reply, "");
  systemd::MessagePtr owned(reply);
  if (r < 0) return systemd::ToWindowsError(r, error.get());
  // The match is in place before the state is read, so no change falls between the two.
  r = sd_bus_match_signal(bus, nullptr, systemd::kDestination, registration->path.c_str(),
                          "org.freedesktop.DBus.Properties", "PropertiesChanged",
                          OnPropertiesChanged, registration.get());
  if (r < 0) return systemd::ToWindowsError(r, nullptr);
  // This state is the baseline and is not reported. Signals arriving during the call wait in the
  // queue, and one that repeats the baseline is dropped later.
  DWORD status = systemd::GetStringProperty(bus, registration->path, systemd::kUnitInterface,
                                            "ActiveState", &registration->last_state);
  if (status != ERROR_SUCCESS) return status;

  // Started last, because from here on the thread alone uses the bus and last_state. The callback
  // may run before this call returns.
  registration->thread = std::thread(Run, registration.get());
  *out = registration.release();
  return ERROR_SUCCESS;
}

// Call once per registration; the pointer is invalid afterwards. From another thread it waits for
// a running callback, so the caller must not hold a lock that the callback needs.
void UnsubscribeServiceChangeNotifications(PSC_NOTIFICATION_REGISTRATION registration) {
  if (registration == nullptr) return;
  // Set before the eventfd is written, so that the thread finds it when poll returns.
  registration->stop.store(true);
  uint64_t one = 1;
  (void)!write(registration->wake_fd, &one, sizeof one);
  // A thread cannot join itself, and the registration is still in use further up its stack, so
  // neither join nor delete may happen here.
  if (registration->thread.get_id() == std::this_thread::get_id()) {
    // Inside the callback: the thread ends the registration once the callback returns.
    registration->owned_by_thread = true;
    registration->thread.detach();
    return;
  }
  registration->thread.join();
  delete registration;
}

}  // namespace platform
