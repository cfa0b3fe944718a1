/*
 * Exercises a Windows-style service control API whose calls act on units of a fake systemd. Two
 * plain tests check the pure mappings from service names and systemd states to unit names and
 * Windows constants. The fixture tests share one manager handle, open a service through it with
 * chosen rights, and read results from return values, out parameters and GetLastError. The error
 * code is read directly after the failing call, before another API call can change it.
 */
#include "platform/service_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "support/fake_systemd/fake_systemd.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// Letters are lowered and a run of spaces becomes one dash, so three spaces in "Quarvex   Server"
// still give "quarvex-server.service". The ends are not trimmed: a leading or trailing space turns
// into a dash too. A tab is not treated as a space and stays in the unit name.
TEST(UnitNames, ServiceNamesMapToUnits) {
  struct Case {
    const char* service;
    const char* unit;
  } cases[] = {{"Quarvex Server", "quarvex-server.service"},
               {"Quarvex   Server", "quarvex-server.service"},
               {"ABC", "abc.service"},
               {" lead and trail ", "-lead-and-trail-.service"},
               {"a\tb", "a\tb.service"}};
  for (const auto& c : cases) EXPECT_EQ(UnitNameOf(c.service), c.unit) << c.service;
}

// "failed" counts as stopped, and "reloading" as start pending although the unit was already up.
// Among the file states only the two enabled ones mean automatic start and only the two masked
// ones mean disabled; "static" and "indirect" fall back to demand start.
TEST(UnitStates, ActiveAndFileStatesMap) {
  struct Case {
    const char* active;
    DWORD state;
  } states[] = {{"active", SERVICE_RUNNING},        {"inactive", SERVICE_STOPPED},
                {"failed", SERVICE_STOPPED},        {"activating", SERVICE_START_PENDING},
                {"deactivating", SERVICE_STOP_PENDING}, {"reloading", SERVICE_START_PENDING},
                {"", SERVICE_START_PENDING}};
  for (const auto& c : states) EXPECT_EQ(ServiceStateOf(c.active), c.state) << c.active;
  struct FileCase {
    const char* file_state;
    DWORD start_type;
  } files[] = {{"enabled", SERVICE_AUTO_START},   {"enabled-runtime", SERVICE_AUTO_START},
               {"disabled", SERVICE_DEMAND_START}, {"static", SERVICE_DEMAND_START},
               {"indirect", SERVICE_DEMAND_START}, {"masked", SERVICE_DISABLED},
               {"masked-runtime", SERVICE_DISABLED}, {"", SERVICE_DEMAND_START}};
  for (const auto& c : files) EXPECT_EQ(StartTypeOf(c.file_state), c.start_type) << c.file_state;
}

// system_ is a member, so it exists before SetUp opens the manager and is destroyed only after
// TearDown has closed it. Each test gets a new fixture object, so a unit disabled or started in
// one test does not carry over to the next.
class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_systemd::Unit unit;
    unit.name = "quarvex-server.service";
    unit.description = "Quarvex video-management server";
    unit.exec_path = "/opt/quarvex/bin/quarvexserver";
    // The units listed here are the ones EnumDependentServicesA later reports as dependents of the
    // server.
    unit.wanted_by = {"a.service", "b.service"};
    system_.systemd().AddUnit(unit);
    // These braces fill the unit's fields by position. The two units differ in their active state,
    // "active" against "inactive", which lets the dependents test tell the filters apart.
    system_.systemd().AddUnit({"a.service", "A", "loaded", "active", "enabled", {}, {}, ""});
    system_.systemd().AddUnit({"b.service", "B", "loaded", "inactive", "enabled", {}, {}, ""});
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    // GoogleTest also runs TearDown after a failed assertion in SetUp, when the handle may be
    // null, and closing a null handle returns false.
    if (manager_ != nullptr) {
      EXPECT_TRUE(CloseServiceHandle(manager_));
    }
  }

  fake_systemd::TestSystem system_;
  SC_HANDLE manager_ = nullptr;
};

TEST_F(ServiceControlTest, ConfigFollowsTheTwoCallPattern) {
  SC_HANDLE service = OpenServiceA(manager_, "Quarvex Server", SERVICE_QUERY_CONFIG);
  ASSERT_NE(service, nullptr);
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The size must exceed the bare structure because the strings are stored behind it in the same
  // buffer.
  ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGA));
  // Elements of the structure type give the buffer the right alignment. The added one makes up for
  // the division rounding down: with a 64-byte structure and 200 bytes needed, 200 / 64 + 1 is 4
  // elements, or 256 bytes.
  std::vector<QUERY_SERVICE_CONFIGA> buffer(needed / sizeof(QUERY_SERVICE_CONFIGA) + 1);
  DWORD again = 0;
  // One byte too few must fail and report the full size again. The result goes to a second
  // variable so that it can be compared with the first answer.
  EXPECT_FALSE(QueryServiceConfigA(service, buffer.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  ASSERT_TRUE(QueryServiceConfigA(service, buffer.data(), needed, &again));
  const QUERY_SERVICE_CONFIGA& config = buffer[0];
  const char* begin = reinterpret_cast<const char*>(buffer.data());
  // Every string pointer must be set, even for settings the unit does not have. The upper check
  // uses the address of the terminator, so the terminator has to lie inside the buffer as well.
  for (const char* text : {config.lpBinaryPathName, config.lpDisplayName, config.lpDependencies,
                           config.lpLoadOrderGroup, config.lpServiceStartName}) {
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text, begin);
    EXPECT_LT(text + std::strlen(text), begin + needed);  // strings live inside the buffer
  }
  EXPECT_STREQ(config.lpBinaryPathName, "/opt/quarvex/bin/quarvexserver");
  // The display name is the unit's description, not the name the service was opened with.
  EXPECT_STREQ(config.lpDisplayName, "Quarvex video-management server");
  EXPECT_EQ(config.dwStartType, SERVICE_DEMAND_START);
  EXPECT_TRUE(CloseServiceHandle(service));
}

TEST_F(ServiceControlTest, DependentsFollowTheTwoCallPatternAndFilter) {
  SC_HANDLE service = OpenServiceA(manager_, "Quarvex Server", SERVICE_ENUMERATE_DEPENDENTS);
  ASSERT_NE(service, nullptr);
  // The count starts at 7 so that the later check for 0 proves the failing call wrote to it.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumDependentServicesA(service, SERVICE_STATE_ALL, nullptr, 0, &needed, &count));
  // A short buffer is reported here as ERROR_MORE_DATA, while the configuration query uses
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(count, 0u);
  // The size comes from the query for both states, so the same buffer is large enough for the
  // narrower filters below.
  std::vector<ENUM_SERVICE_STATUSA> buffer(needed / sizeof(ENUM_SERVICE_STATUSA) + 1);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(ENUM_SERVICE_STATUSA));
  struct Case {
    DWORD filter;
    std::vector<std::string> names;
  } cases[] = {{SERVICE_STATE_ALL, {"a.service", "b.service"}},
               {SERVICE_ACTIVE, {"a.service"}},
               {SERVICE_INACTIVE, {"b.service"}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(EnumDependentServicesA(service, c.filter, buffer.data(), size, &needed, &count));
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) names.emplace_back(buffer[i].lpServiceName);
    EXPECT_EQ(names, c.names) << c.filter;
  }
  // 4 is none of the three filters accepted above, and it is refused even though the buffer is
  // large enough.
  EXPECT_FALSE(EnumDependentServicesA(service, 4, buffer.data(), size, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseServiceHandle(service));
}

TEST_F(ServiceControlTest, ErrorNumbers) {
  EXPECT_EQ(OpenServiceA(manager_, "Missing", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(OpenServiceA(manager_, "", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(OpenServiceA(nullptr, "Quarvex Server", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseServiceHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenSCManagerA("otherhost", nullptr, SC_MANAGER_CONNECT), nullptr);

  // The handle carries only the right to query the status, so starting and stopping have to fail
  // on the handle's own rights.
  SC_HANDLE service = OpenServiceA(manager_, "Quarvex Server", SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));  // no SERVICE_START right
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(QueryServiceStatus(manager_, &status));  // a manager is not a service
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseServiceHandle(service));
  std::vector<std::string> calls = system_.systemd().Calls();
  // Searching backwards from position 0 can match only at the start of the text, which makes this
  // a prefix test. Finding no start or stop call shows that the refusals above came before systemd
  // was asked.
  EXPECT_EQ(calls.end(), std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
              return c.rfind("StartUnit", 0) == 0 || c.rfind("StopUnit", 0) == 0;
            }));

  // This handle does include the right to start, so the access error that follows must come from
  // the D-Bus error and its translation.
  service = OpenServiceA(manager_, "Quarvex Server", GENERIC_READ | GENERIC_EXECUTE);
  ASSERT_NE(service, nullptr);
  system_.systemd().DenyCalls("org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  system_.systemd().DenyCalls("");
  EXPECT_FALSE(ControlService(service, 0x80, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
  // Interrogating reports the state without changing it, and "stopped" confirms that the refused
  // start had no effect.
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_TRUE(CloseServiceHandle(service));

  service = OpenServiceA(manager_, "Quarvex Server", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  // SERVICE_NO_CHANGE and the null pointers leave the other settings alone, so the start type is
  // the only thing changed. Disabling corresponds to a masked unit, as in the file state table
  // above.
  ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));  // masked
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);
  EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                    SERVICE_NO_CHANGE, "/bin/sh", nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(CloseServiceHandle(service));
}

TEST_F(ServiceControlTest, RunningServiceAcceptsStop) {
  SC_HANDLE service = OpenServiceA(manager_, "Quarvex Server", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  // The stop request fills in the state reached after it, which is already "stopped" and not "stop
  // pending".
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_TRUE(CloseServiceHandle(service));
}

TEST(ServiceControlWithoutBus, ManagerCannotOpen) {
  // The object needs a name: an unnamed temporary would be gone before the manager is opened. The
  // fixture is left out so that no fake system is set up here.
  fake_systemd::ScopedSystemBus nowhere("unix:path=/nonexistent/quarvex-test-bus");
  EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT), nullptr);
}

}  // namespace
