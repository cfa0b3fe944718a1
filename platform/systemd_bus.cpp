/*
 * Makes blocking D-Bus calls to systemd and turns their failures into Windows error numbers. A
 * caller opens a connection with OpenSystemBus, gets a unit's object path from LoadUnit and hands
 * that path to the property readers. MessagePtr and BusError release replies and errors on the
 * early returns, while strings from the property calls are freed by hand. Only a failed open sets
 * the last error; the other calls return their error number.
 */
#include "platform/systemd_bus.h"

#include <cerrno>
#include <cstring>

namespace platform::systemd {

namespace {

struct ErrorName {
  const char* name;
  DWORD error;
};

// polkit refusals arrive as either of the first two.
constexpr ErrorName kErrorNames[] = {
    {SD_BUS_ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED, ERROR_ACCESS_DENIED},
    {"org.freedesktop.systemd1.NoSuchUnit", ERROR_SERVICE_DOES_NOT_EXIST},
    {"org.freedesktop.systemd1.UnitMasked", ERROR_SERVICE_DISABLED},
    {SD_BUS_ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {SD_BUS_ERROR_INVALID_ARGS, ERROR_INVALID_PARAMETER},
    {SD_BUS_ERROR_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {SD_BUS_ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
};

}  // namespace

BusPtr OpenSystemBus() {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    SetLastError(ToWindowsError(r, nullptr));
    return nullptr;
  }
  // Lets a desktop polkit agent ask the user instead of refusing outright.
  sd_bus_set_allow_interactive_authorization(bus, 1);
  // The caller owns the connection from here; BusPtr's deleter flushes and closes it.
  return BusPtr(bus);
}

// sd-bus reports failure as a negative errno, so -EACCES becomes ERROR_ACCESS_DENIED. An error
// name that is not in the table falls through to the errno, and callers without an error object
// pass null.
DWORD ToWindowsError(int result, const sd_bus_error* error) {
  if (error != nullptr && sd_bus_error_is_set(error)) {
    for (const auto& entry : kErrorNames) {
      if (std::strcmp(error->name, entry.name) == 0) return entry.error;
    }
  }
  switch (-result) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD GetStringProperty(sd_bus* bus, const std::string& path, const char* interface,
                        const char* name, std::string* value) {
  BusError error;
  char* text = nullptr;
  int r = sd_bus_get_property_string(bus, kDestination, path.c_str(), interface, name,
                                     error.get(), &text);
  // On failure text was not filled in and *value keeps its old content.
  if (r < 0) return ToWindowsError(r, error.get());
  *value = text;
  free(text);
  return ERROR_SUCCESS;
}

DWORD GetStringListProperty(sd_bus* bus, const std::string& path, const char* interface,
                            const char* name, std::vector<std::string>* value) {
  BusError error;
  char** list = nullptr;
  int r = sd_bus_get_property_strv(bus, kDestination, path.c_str(), interface, name, error.get(),
                                   &list);
  if (r < 0) return ToWindowsError(r, error.get());
  value->clear();
  // The list ends with a null pointer and each string is its own allocation, so the items are
  // freed one by one before the array. A null list gives an empty result.
  for (char** item = list; item != nullptr && *item != nullptr; ++item) {
    value->emplace_back(*item);
    free(*item);
  }
  free(list);
  return ERROR_SUCCESS;
}

DWORD GetFirstExecPath(sd_bus* bus, const std::string& path, std::string* exec_path) {
  BusError error;
  sd_bus_message* raw = nullptr;
  // The reply is an array with one struct per ExecStart command, each beginning with the path of
  // its binary. Only that first string of the first struct is read; the rest of the message is
  // dropped.
  int r = sd_bus_get_property(bus, kDestination, path.c_str(), kServiceInterface, "ExecStart",
                              error.get(), &raw, "a(sasbttttuii)");
  if (r < 0) return ToWindowsError(r, error.get());
  MessagePtr reply(raw);
  exec_path->clear();
  r = sd_bus_message_enter_container(raw, SD_BUS_TYPE_ARRAY, "(sasbttttuii)");
  if (r < 0) return ToWindowsError(r, nullptr);
  r = sd_bus_message_enter_container(raw, SD_BUS_TYPE_STRUCT, "sasbttttuii");
  // Entering returns 0 when the array has no element, which leaves exec_path empty and still
  // counts as success.
  if (r < 0) return ToWindowsError(r, nullptr);
  if (r == 0) return ERROR_SUCCESS;  // no ExecStart line
  const char* first = nullptr;
  // The string lies inside the message, so it must be copied while reply is alive.
  r = sd_bus_message_read(raw, "s", &first);
  if (r < 0) return ToWindowsError(r, nullptr);
  *exec_path = first;
  return ERROR_SUCCESS;
}

DWORD LoadUnit(sd_bus* bus, const std::string& unit, std::string* path) {
  BusError error;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, kDestination, kManagerPath, kManagerInterface, "LoadUnit",
                             error.get(), &raw, "s", unit.c_str());
  if (r < 0) return ToWindowsError(r, error.get());
  MessagePtr reply(raw);
  const char* object = nullptr;
  r = sd_bus_message_read(raw, "o", &object);
  if (r < 0) return ToWindowsError(r, nullptr);
  std::string load_state;
  // systemd hands out an object path even for a name without a unit file, so success of the call
  // alone proves nothing and LoadState decides. Here object still points into reply. *path is
  // written only after this check, so a failure leaves it unchanged.
  DWORD status = GetStringProperty(bus, object, kUnitInterface, "LoadState", &load_state);
  if (status != ERROR_SUCCESS) return status;
  if (load_state == "not-found") return ERROR_SERVICE_DOES_NOT_EXIST;
  *path = object;
  return ERROR_SUCCESS;
}

}  // namespace platform::systemd
