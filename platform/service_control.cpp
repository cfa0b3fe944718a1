/*
 * Turns service manager calls into D-Bus requests to systemd and shapes the answers as Windows
 * records and last-error values. A caller opens a manager and then a service through it;
 * OpenServiceA resolves the unit's object path once, and later calls on that handle reuse the
 * stored path, unit name and rights. Those calls check the handle and its rights first, then hold
 * the handle's mutex during their bus traffic. Helpers that talk to the bus return error numbers,
 * which the public calls turn into a BOOL or a null handle plus the last error. Strings are packed
 * behind the fixed records in the caller's single buffer.
 */
#include "platform/service_control.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/service_object.h"
#include "platform/systemd_bus.h"

namespace platform {

namespace {

using systemd::BusError;
using systemd::MessagePtr;

// Pairs a systemd state word with its Windows number. The tables are searched by exact,
// case-sensitive comparison.
struct StateName {
  std::string_view name;
  DWORD value;
};

// A word missing from this table is not an error: ServiceStateOf gives it the fallback state.
constexpr StateName kActiveStates[] = {
    {"active", SERVICE_RUNNING},       {"inactive", SERVICE_STOPPED},
    {"failed", SERVICE_STOPPED},       {"activating", SERVICE_START_PENDING},
    {"deactivating", SERVICE_STOP_PENDING},
};

// The "-runtime" forms last only until the next boot, but a start type cannot express that, so
// they share the number of the lasting forms.
constexpr StateName kUnitFileStates[] = {
    {"enabled", SERVICE_AUTO_START},  {"enabled-runtime", SERVICE_AUTO_START},
    {"masked", SERVICE_DISABLED},     {"masked-runtime", SERVICE_DISABLED},
};

struct GenericRight {
  DWORD generic;
  DWORD specific;
};

// GENERIC_READ comes to 0x0001 | 0x0004 | 0x0080 | 0x0008 = 0x008D, and GENERIC_EXECUTE to 0x0010
// | 0x0020 | 0x0040 | 0x0100 = 0x0170.
constexpr GenericRight kGenericRights[] = {
    {GENERIC_READ, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
                       SERVICE_ENUMERATE_DEPENDENTS},
    {GENERIC_WRITE, SERVICE_CHANGE_CONFIG},
    {GENERIC_EXECUTE,
     SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL},
    {GENERIC_ALL, SERVICE_ALL_ACCESS},
};

// Replaces generic bits by the rights they stand for, so that CheckService can compare plain
// masks. GENERIC_READ | SERVICE_START (0x80000010) becomes 0x0010 | 0x008D = 0x009D.
DWORD SpecificRights(DWORD access) {
  DWORD rights = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  for (const auto& right : kGenericRights) {
    if (access & right.generic) rights |= right.specific;
  }
  return rights;
}

// Sets the last error and yields FALSE, so a public call can refuse in one return statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Clears the last error as well, so a value left by an earlier failure is not seen after a
// success.
BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The service behind a handle that was opened with every right in `needed`.
ServiceObject* CheckService(SC_HANDLE handle, DWORD needed) {
  ServiceObject* service = CheckHandle(handle, ServiceObject::Kind::kService);
  // All needed bits must be present, not just one of them. When CheckHandle has refused the
  // handle, its ERROR_INVALID_HANDLE stays in place.
  if (service != nullptr && (service->access & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return service;
}

// Queues a start or stop job for the unit. In "replace" mode the job displaces a conflicting one
// already queued. The reply comes once the job is queued, not when it is done, so success does not
// mean that the unit has reached its new state. The caller holds the lock of the handle that owns
// `bus`.
DWORD CallManager(sd_bus* bus, const char* method, const std::string& unit) {
  BusError error;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, systemd::kDestination, systemd::kManagerPath,
                             systemd::kManagerInterface, method, error.get(), &reply, "ss",
                             unit.c_str(), "replace");
  MessagePtr owned(reply);
  return r < 0 ? systemd::ToWindowsError(r, error.get()) : ERROR_SUCCESS;
}

// EnableUnitFiles and its kin: (units, runtime[, force]), every flag false.
DWORD CallUnitFiles(sd_bus* bus, const char* method, const std::string& unit, int flags) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, systemd::kDestination, systemd::kManagerPath,
                                         systemd::kManagerInterface, method);
  if (r < 0) return systemd::ToWindowsError(r, nullptr);
  MessagePtr call(raw);
  // The call takes a null-terminated array of non-const strings but only reads them, hence the
  // cast.
  char* units[] = {const_cast<char*>(unit.c_str()), nullptr};
  r = sd_bus_message_append_strv(raw, units);
  // `flags` must match the method's signature: 1 appends runtime alone, 2 appends runtime and
  // force. With runtime false the change outlasts a reboot; with force false existing conflicting
  // links are not replaced. The loop stops at the first append that fails.
  for (int i = 0; r >= 0 && i < flags; ++i) r = sd_bus_message_append(raw, "b", 0);
  if (r < 0) return systemd::ToWindowsError(r, nullptr);
  BusError error;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call(bus, raw, 0, error.get(), &reply);
  MessagePtr owned(reply);
  return r < 0 ? systemd::ToWindowsError(r, error.get()) : ERROR_SUCCESS;
}

// Makes systemd read its unit files again; ChangeStartType calls it only after the file changes
// have succeeded.
DWORD Reload(sd_bus* bus) {
  BusError error;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, systemd::kDestination, systemd::kManagerPath,
                             systemd::kManagerInterface, "Reload", error.get(), &reply, "");
  MessagePtr owned(reply);
  return r < 0 ? systemd::ToWindowsError(r, error.get()) : ERROR_SUCCESS;
}

// Moves the unit to one of three start types by editing its unit-file links. It does not start or
// stop the unit. Other values, such as SERVICE_BOOT_START, are refused before anything is sent.
DWORD ChangeStartType(sd_bus* bus, const std::string& unit, DWORD start_type) {
  DWORD status = ERROR_SUCCESS;
  switch (start_type) {
    case SERVICE_AUTO_START:
      // A masked unit is linked to /dev/null and cannot be enabled, so the mask has to go first.
      status = CallUnitFiles(bus, "UnmaskUnitFiles", unit, 1);
      if (status == ERROR_SUCCESS) status = CallUnitFiles(bus, "EnableUnitFiles", unit, 2);
      break;
    case SERVICE_DEMAND_START:
      // Disabling does not lift a mask, and a unit still masked would read back as
      // SERVICE_DISABLED and could not be started on demand.
      status = CallUnitFiles(bus, "UnmaskUnitFiles", unit, 1);
      if (status == ERROR_SUCCESS) status = CallUnitFiles(bus, "DisableUnitFiles", unit, 1);
      break;
    case SERVICE_DISABLED:
      status = CallUnitFiles(bus, "MaskUnitFiles", unit, 2);
      break;
    default:
      return ERROR_INVALID_PARAMETER;
  }
  // systemctl reloads after changing unit files, so that a mask takes effect at once.
  return status == ERROR_SUCCESS ? Reload(bus) : status;
}

// Copies `text` with its NUL to `*cursor` and advances it; returns where it went.
LPSTR Place(char** cursor, const std::string& text) {
  // The buffer is not checked here: callers must have counted size() + 1 bytes for each string. An
  // empty string still takes one byte, its NUL.
  LPSTR at = *cursor;
  std::memcpy(at, text.c_str(), text.size() + 1);
  *cursor += text.size() + 1;
  return at;
}

// One dependent unit held in owned strings, so that the total size is known before anything is
// written to the caller's buffer.
struct Dependent {
  std::string name;
  std::string display_name;
  SERVICE_STATUS status;
};

// Collects names from both properties, then loads each unit and keeps those whose state passes the
// filter. The caller holds the service's mutex throughout, as each step uses its bus. On an error
// `out` may already hold entries, which the caller discards.
DWORD ListDependents(ServiceObject* service, DWORD state_filter, std::vector<Dependent>* out) {
  std::vector<std::string> names;
  for (const char* property : {"RequiredBy", "WantedBy"}) {
    std::vector<std::string> listed;
    DWORD status = systemd::GetStringListProperty(service->bus.get(), service->path,
                                                  systemd::kUnitInterface, property, &listed);
    if (status != ERROR_SUCCESS) return status;
    for (auto& name : listed) {
      // A unit may both require and want the service; it is listed once, at its first position.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  for (const auto& name : names) {
    Dependent dependent{name, {}, {}};
    std::string path;
    DWORD status = systemd::LoadUnit(service->bus.get(), name, &path);
    if (status == ERROR_SERVICE_DOES_NOT_EXIST) continue;  // a stale link to a removed unit
    if (status == ERROR_SUCCESS) status = ReadServiceStatus(service->bus.get(), path, &dependent.status);
    if (status == ERROR_SUCCESS) {
      status = systemd::GetStringProperty(service->bus.get(), path, systemd::kUnitInterface,
                                          "Description", &dependent.display_name);
    }
    if (status != ERROR_SUCCESS) return status;
    // Anything not stopped counts as active, pending states included: an "activating" unit passes
    // SERVICE_ACTIVE (1), a "failed" one SERVICE_INACTIVE (2), and both pass SERVICE_STATE_ALL
    // (3).
    bool stopped = dependent.status.dwCurrentState == SERVICE_STOPPED;
    if ((stopped && (state_filter & SERVICE_INACTIVE)) ||
        (!stopped && (state_filter & SERVICE_ACTIVE))) {
      out->push_back(std::move(dependent));
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Works in one pass, writing a '-' at the first space of a run and skipping the rest: "My  App 2"
// gives "my-app-2.service". Leading and trailing runs give a '-' too. Only ASCII letters are
// lowered, so other bytes pass unchanged and the result does not depend on the locale.
std::string UnitNameOf(std::string_view service_name) {
  std::string unit;
  bool in_spaces = false;
  for (char c : service_name) {
    if (c == ' ') {
      if (!in_spaces) unit += '-';
      in_spaces = true;
      continue;
    }
    in_spaces = false;
    unit += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return unit + ".service";
}

DWORD ServiceStateOf(std::string_view active_state) {
  for (const auto& entry : kActiveStates) {
    if (entry.name == active_state) return entry.value;
  }
  return SERVICE_START_PENDING;  // reloading, maintenance, ...: in transition
}

DWORD StartTypeOf(std::string_view unit_file_state) {
  for (const auto& entry : kUnitFileStates) {
    if (entry.name == unit_file_state) return entry.value;
  }
  return SERVICE_DEMAND_START;  // disabled, static, indirect, ...: started only when asked
}

// Reads the kind through the pointer, so a handle must be null or still open. Sets the last error
// on refusal and leaves it alone otherwise.
ServiceObject* CheckHandle(SC_HANDLE handle, ServiceObject::Kind kind) {
  if (handle == nullptr || handle->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

// Writes *status only after the property has been read, so a failed call leaves the caller's
// record untouched. Exit codes, checkpoint and wait hint stay zero. "active" gives state 4 with
// SERVICE_ACCEPT_STOP; "activating" gives state 2 with no accepted controls. The caller holds the
// lock that guards `bus`.
DWORD ReadServiceStatus(sd_bus* bus, const std::string& path, SERVICE_STATUS* status) {
  std::string active_state;
  DWORD error = systemd::GetStringProperty(bus, path, systemd::kUnitInterface, "ActiveState",
                                           &active_state);
  if (error != ERROR_SUCCESS) return error;
  *status = SERVICE_STATUS{};
  status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status->dwCurrentState = ServiceStateOf(active_state);
  status->dwControlsAccepted = status->dwCurrentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  return ERROR_SUCCESS;
}

// An empty machine name counts as the local machine, whereas a database name must be null or
// exactly "ServicesActive". When the bus cannot be opened, the last error is the one left by
// OpenSystemBus.
SC_HANDLE OpenSCManagerA(LPCSTR machine_name, LPCSTR database_name, DWORD desired_access) {
  // Only the local machine and its active database exist here.
  if (machine_name != nullptr && *machine_name != '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (database_name != nullptr && std::strcmp(database_name, "ServicesActive") != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  systemd::BusPtr bus = systemd::OpenSystemBus();
  if (!bus) return nullptr;
  auto* manager = new ServiceObject;
  manager->kind = ServiceObject::Kind::kManager;
  manager->access = desired_access;
  manager->bus = std::move(bus);
  SetLastError(ERROR_SUCCESS);
  return manager;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager_handle, LPCSTR service_name, DWORD desired_access) {
  ServiceObject* manager = CheckHandle(manager_handle, ServiceObject::Kind::kManager);
  if (manager == nullptr) return nullptr;
  if (service_name == nullptr || *service_name == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string unit = UnitNameOf(service_name);
  std::string path;
  DWORD status;
  {
    // An sd-bus connection must not be used by two threads at once. The block ends the lock before
    // the service's own connection is opened.
    std::lock_guard lock(manager->mutex);
    status = systemd::LoadUnit(manager->bus.get(), unit, &path);
  }
  // The unit name is the only caller input to LoadUnit, so a parameter error is reported as a bad
  // name.
  if (status == ERROR_INVALID_PARAMETER) status = ERROR_INVALID_NAME;
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return nullptr;
  }
  systemd::BusPtr bus = systemd::OpenSystemBus();
  if (!bus) return nullptr;
  auto* service = new ServiceObject;
  service->kind = ServiceObject::Kind::kService;
  // Stored in expanded form, because CheckService tests specific bits and would find none in a
  // bare GENERIC_READ.
  service->access = SpecificRights(desired_access);
  service->bus = std::move(bus);
  service->unit = std::move(unit);
  service->path = std::move(path);
  SetLastError(ERROR_SUCCESS);
  return service;
}

// Accepts either kind of handle. The mutex is not taken, so no other thread may still be inside a
// call on this handle.
BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (handle == nullptr || (handle->kind != ServiceObject::Kind::kManager &&
                            handle->kind != ServiceObject::Kind::kService)) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  handle->kind = ServiceObject::Kind::kClosed;
  delete handle;
  return Succeed();
}

BOOL QueryServiceStatus(SC_HANDLE handle, SERVICE_STATUS* status) {
  ServiceObject* service = CheckService(handle, SERVICE_QUERY_STATUS);
  if (service == nullptr) return FALSE;
  if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(service->mutex);
  DWORD error = ReadServiceStatus(service->bus.get(), service->path, status);
  return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

BOOL StartServiceA(SC_HANDLE handle, DWORD /*argc*/, LPCSTR* /*argv*/) {
  // Start arguments have no counterpart in a unit start; they are not passed on.
  ServiceObject* service = CheckService(handle, SERVICE_START);
  if (service == nullptr) return FALSE;
  std::lock_guard lock(service->mutex);
  // Success means that the start was queued; callers poll QueryServiceStatus or subscribe to learn
  // when the service runs.
  DWORD error = CallManager(service->bus.get(), "StartUnit", service->unit);
  return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

BOOL ControlService(SC_HANDLE handle, DWORD control, SERVICE_STATUS* status) {
  // Zero marks a control that is not supported; the handle is still checked first, so a bad handle
  // is reported ahead of a bad control.
  DWORD needed = control == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                 : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                          : 0;
  if (needed == 0) {
    if (CheckHandle(handle, ServiceObject::Kind::kService) == nullptr) return FALSE;
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  }
  ServiceObject* service = CheckService(handle, needed);
  if (service == nullptr) return FALSE;
  if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(service->mutex);
  DWORD error = ERROR_SUCCESS;
  if (control == SERVICE_CONTROL_STOP) error = CallManager(service->bus.get(), "StopUnit", service->unit);
  // For a stop this reads the state just after the job was queued, often still
  // SERVICE_STOP_PENDING. If this read fails the call returns FALSE although the stop was
  // requested.
  if (error == ERROR_SUCCESS) error = ReadServiceStatus(service->bus.get(), service->path, status);
  return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

// Unsupported changes are refused before anything is sent, so a mixed request is not partly
// applied.
BOOL ChangeServiceConfigA(SC_HANDLE handle, DWORD service_type, DWORD start_type,
                          DWORD error_control, LPCSTR binary_path_name, LPCSTR load_order_group,
                          DWORD* tag_id, LPCSTR dependencies, LPCSTR service_start_name,
                          LPCSTR password, LPCSTR display_name) {
  ServiceObject* service = CheckService(handle, SERVICE_CHANGE_CONFIG);
  if (service == nullptr) return FALSE;
  // Only the start type has a unit-file counterpart.
  if (service_type != SERVICE_NO_CHANGE || error_control != SERVICE_NO_CHANGE ||
      binary_path_name != nullptr || load_order_group != nullptr || tag_id != nullptr ||
      dependencies != nullptr || service_start_name != nullptr || password != nullptr ||
      display_name != nullptr) {
    return Fail(ERROR_NOT_SUPPORTED);
  }
  if (start_type == SERVICE_NO_CHANGE) return Succeed();
  std::lock_guard lock(service->mutex);
  DWORD error = ChangeStartType(service->bus.get(), service->unit, start_type);
  return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

// Meant to be called twice: a null `config` yields ERROR_INSUFFICIENT_BUFFER and the size, then a
// call with a buffer of that size fills it. The properties are read anew each time, so the size
// may differ between the calls. The returned pointers lead into the caller's buffer and live as
// long as it does.
BOOL QueryServiceConfigA(SC_HANDLE handle, QUERY_SERVICE_CONFIGA* config, DWORD buffer_size,
                         DWORD* bytes_needed) {
  ServiceObject* service = CheckService(handle, SERVICE_QUERY_CONFIG);
  if (service == nullptr) return FALSE;
  if (bytes_needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string file_state, exec_path, description;
  {
    std::lock_guard lock(service->mutex);
    sd_bus* bus = service->bus.get();
    DWORD error = systemd::GetStringProperty(bus, service->path, systemd::kUnitInterface,
                                             "UnitFileState", &file_state);
    if (error == ERROR_SUCCESS) error = systemd::GetFirstExecPath(bus, service->path, &exec_path);
    if (error == ERROR_SUCCESS) {
      error = systemd::GetStringProperty(bus, service->path, systemd::kUnitInterface,
                                         "Description", &description);
    }
    if (error != ERROR_SUCCESS) return Fail(error);
  }
  // The strings follow the record: binary path, load order group, dependencies (a double-NUL
  // list), start name, display name.
  const std::string empty;
  // With the path "/usr/bin/x" (10 characters) and the description "X", the strings take 11 + 1 +
  // 2 + 1 + 2 = 17 bytes after the record.
  size_t needed = sizeof(QUERY_SERVICE_CONFIGA) + exec_path.size() + 1 + 1 + 2 + 1 +
                  description.size() + 1;
  if (needed > 0xFFFFFFFFu) return Fail(ERROR_GEN_FAILURE);
  *bytes_needed = static_cast<DWORD>(needed);
  // The size is stored before this test, so the caller learns it from the refusal.
  if (config == nullptr || buffer_size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  char* cursor = reinterpret_cast<char*>(config) + sizeof(QUERY_SERVICE_CONFIGA);
  config->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  config->dwStartType = StartTypeOf(file_state);
  config->dwErrorControl = SERVICE_ERROR_NORMAL;
  config->dwTagId = 0;
  config->lpBinaryPathName = Place(&cursor, exec_path);
  config->lpLoadOrderGroup = Place(&cursor, empty);
  // Place writes the first NUL of the empty list and the next statement the second, matching the 2
  // in `needed`.
  config->lpDependencies = Place(&cursor, empty);
  *cursor++ = '\0';
  config->lpServiceStartName = Place(&cursor, empty);
  config->lpDisplayName = Place(&cursor, description);
  return Succeed();
}

// Returns the whole list or nothing: when the buffer is too small no record is written, the count
// stays 0 and *bytes_needed holds the full size. The filter must be 1, 2 or 3.
BOOL EnumDependentServicesA(SC_HANDLE handle, DWORD service_state, ENUM_SERVICE_STATUSA* services,
                            DWORD buffer_size, DWORD* bytes_needed, DWORD* services_returned) {
  ServiceObject* service = CheckService(handle, SERVICE_ENUMERATE_DEPENDENTS);
  if (service == nullptr) return FALSE;
  if (bytes_needed == nullptr || services_returned == nullptr || service_state == 0 ||
      (service_state & ~SERVICE_STATE_ALL) != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::vector<Dependent> dependents;
  {
    std::lock_guard lock(service->mutex);
    DWORD error = ListDependents(service, service_state, &dependents);
    if (error != ERROR_SUCCESS) return Fail(error);
  }
  size_t needed = dependents.size() * sizeof(ENUM_SERVICE_STATUSA);
  for (const auto& dependent : dependents) {
    // A unit "a.target" described as "A" adds 9 + 2 = 11 bytes to its record.
    needed += dependent.name.size() + 1 + dependent.display_name.size() + 1;
  }
  if (needed > 0xFFFFFFFFu) return Fail(ERROR_GEN_FAILURE);
  *services_returned = 0;
  *bytes_needed = static_cast<DWORD>(needed);
  // With no dependents the needed size is 0, so even a null buffer succeeds.
  if (dependents.empty()) return Succeed();
  if (services == nullptr || buffer_size < needed) return Fail(ERROR_MORE_DATA);
  // The strings start after the last record, so the records form a plain array.
  char* cursor = reinterpret_cast<char*>(services) + dependents.size() * sizeof(ENUM_SERVICE_STATUSA);
  for (size_t i = 0; i < dependents.size(); ++i) {
    services[i].lpServiceName = Place(&cursor, dependents[i].name);
    services[i].lpDisplayName = Place(&cursor, dependents[i].display_name);
    services[i].ServiceStatus = dependents[i].status;
  }
  *services_returned = static_cast<DWORD>(dependents.size());
  return Succeed();
}

}  // namespace platform
