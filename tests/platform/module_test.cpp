/*
 * Checks the Windows module calls on Linux: a library is found or loaded by name, whatever its
 * case, and functions are then looked up in it. ntdll is there from the start, while SecHost needs
 * a reachable system bus, which the tests supply or withhold through the bus address.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include "platform/service_notify.h"
#include "platform/system_info.h"
#include "support/fake_systemd/dbus_daemon.h"

namespace {

using namespace platform;

TEST(Modules, NtdllIsAlwaysLoadedAndGivesTheVersion) {
  HMODULE ntdll = GetModuleHandleW(L"NTDLL.DLL");
  ASSERT_NE(ntdll, nullptr);
  auto get_version = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
  ASSERT_NE(get_version, nullptr);
  OSVERSIONINFOEXW version{};
  EXPECT_EQ(get_version(&version), STATUS_INVALID_PARAMETER);  // size field not set
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_EQ(get_version(&version), STATUS_SUCCESS);
  EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_LINUX);
  EXPECT_GE(version.dwMajorVersion, 3u);
  EXPECT_EQ(GetProcAddress(ntdll, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleW(L"SecHost.dll"), nullptr);  // not loaded until asked for
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, SecHostNeedsTheSystemBus) {
  {
    // The inner block takes this dead address away again before the working one is set.
    fake_systemd::ScopedSystemBus nowhere("unix:path=/nonexistent/quarvex-test-bus");
    EXPECT_EQ(LoadLibraryA("SecHost.dll"), nullptr);
  }
  // Declared before bus, so the daemon is running when its address is set and outlives that
  // setting.
  fake_systemd::DbusDaemon daemon;
  fake_systemd::ScopedSystemBus bus(daemon.address());
  HMODULE sechost = LoadLibraryA("sechost.DLL");
  ASSERT_NE(sechost, nullptr);
  // The lookup must give the very function linked into this program, so callers by name and direct
  // callers reach the same code.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(sechost, "SubscribeServiceChangeNotifications")),
            reinterpret_cast<void*>(&SubscribeServiceChangeNotifications));
  EXPECT_NE(GetProcAddress(sechost, "UnsubscribeServiceChangeNotifications"), nullptr);
  {
    // Hides one function of a module that is already loaded; its neighbour can still be found.
    test_seams::ScopedHiddenModule hidden("SecHost.dll", "UnsubscribeServiceChangeNotifications");
    EXPECT_NE(GetProcAddress(sechost, "SubscribeServiceChangeNotifications"), nullptr);
    EXPECT_EQ(GetProcAddress(sechost, "UnsubscribeServiceChangeNotifications"), nullptr);
    // With no function named, the whole module is hidden and loading fails, until the block ends
    // and the load below succeeds.
    test_seams::ScopedHiddenModule whole("SECHOST.DLL");
    EXPECT_EQ(LoadLibraryA("SecHost.dll"), nullptr);
  }
  EXPECT_NE(LoadLibraryA("SecHost.dll"), nullptr);
  EXPECT_TRUE(FreeLibrary(sechost));
}

}  // namespace
