#pragma once
// Run-time lookup of optional system functions, shaped as LoadLibraryA / GetProcAddress.
//
// | module      | present when                  | exports                                     |
// |-------------|-------------------------------|---------------------------------------------|
// | SecHost.dll | the system bus can be reached | Subscribe/UnsubscribeServiceChangeNotifications |
// | ntdll.dll   | always (already loaded)       | RtlGetVersion                               |
//
// Names compare without regard to case, as Windows does.

#include "platform/types.h"

namespace platform {

struct Module;
using HMODULE = const Module*;
using FARPROC = void (*)();

HMODULE LoadLibraryA(LPCSTR file_name);
// Only modules that are always loaded; never loads one.
HMODULE GetModuleHandleW(const wchar_t* module_name);
FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name);
BOOL FreeLibrary(HMODULE module);

namespace test_seams {

// While it lives, the module (or only its one export, when `proc_name` is given) is absent
// for the whole process.
class ScopedHiddenModule {
 public:
  explicit ScopedHiddenModule(const char* module_name, const char* proc_name = nullptr);
  ~ScopedHiddenModule();
  ScopedHiddenModule(const ScopedHiddenModule&) = delete;
  ScopedHiddenModule& operator=(const ScopedHiddenModule&) = delete;

 private:
  const char* module_name_;
  const char* proc_name_;
};

}  // namespace test_seams

}  // namespace platform
