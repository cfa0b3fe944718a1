#pragma once
// The service control manager calls, with Windows' shapes, handle rules and error numbers,
// served by systemd over its D-Bus API on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
//
// A service name maps to a unit: lower case, runs of spaces become '-', ".service" appended
// ("Quarvex Server" -> "quarvex-server.service"). Unit states and start types map as:
//
// | ActiveState          | dwCurrentState        | UnitFileState                 | dwStartType          |
// |----------------------|-----------------------|-------------------------------|----------------------|
// | active               | SERVICE_RUNNING       | enabled, enabled-runtime      | SERVICE_AUTO_START   |
// | inactive, failed     | SERVICE_STOPPED       | masked, masked-runtime        | SERVICE_DISABLED     |
// | activating           | SERVICE_START_PENDING | anything else                 | SERVICE_DEMAND_START |
// | deactivating         | SERVICE_STOP_PENDING  |                               |                      |
// | anything else        | SERVICE_START_PENDING |                               |                      |
//
// A service's configuration: its binary path is the path of the unit's first ExecStart line,
// without its arguments; its dependent services are the units in its RequiredBy and WantedBy.
// ChangeServiceConfigA changes only the start type (any other change is ERROR_NOT_SUPPORTED),
// and StartServiceA does not pass its arguments on.
//
// Every handle owns its own bus connection and lock, so a service handle outlives its manager
// and may be queried from a notification thread while its owner uses it. A refusal by the bus
// or polkit is ERROR_ACCESS_DENIED; no shell or command line is ever involved.

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

struct ServiceObject;
using SC_HANDLE = ServiceObject*;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};

struct QUERY_SERVICE_CONFIGA {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPSTR lpBinaryPathName;
  LPSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPSTR lpDependencies;
  LPSTR lpServiceStartName;
  LPSTR lpDisplayName;
};

struct ENUM_SERVICE_STATUSA {
  LPSTR lpServiceName;
  LPSTR lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};

// Access rights.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;

// Current states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Start types, error control, service type.
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;

// Controls and enumeration filters.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_ACTIVE = 1;
constexpr DWORD SERVICE_INACTIVE = 2;
constexpr DWORD SERVICE_STATE_ALL = 3;

SC_HANDLE OpenSCManagerA(LPCSTR machine_name, LPCSTR database_name, DWORD desired_access);
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR service_name, DWORD desired_access);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv);
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD service_type, DWORD start_type,
                          DWORD error_control, LPCSTR binary_path_name, LPCSTR load_order_group,
                          DWORD* tag_id, LPCSTR dependencies, LPCSTR service_start_name,
                          LPCSTR password, LPCSTR display_name);
BOOL QueryServiceConfigA(SC_HANDLE service, QUERY_SERVICE_CONFIGA* config, DWORD buffer_size,
                         DWORD* bytes_needed);
BOOL EnumDependentServicesA(SC_HANDLE service, DWORD service_state, ENUM_SERVICE_STATUSA* services,
                            DWORD buffer_size, DWORD* bytes_needed, DWORD* services_returned);

// The unit that stands for a service name.
std::string UnitNameOf(std::string_view service_name);

// The state that an ActiveState value stands for.
DWORD ServiceStateOf(std::string_view active_state);

// The start type that a UnitFileState value stands for.
DWORD StartTypeOf(std::string_view unit_file_state);

}  // namespace platform
