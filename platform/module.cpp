/*
 * Answers library lookups from a fixed table and loads nothing: a module handle is the address of
 * a table entry. A lookup finds the entry by name, then tests the hidden list and the entry's own
 * presence check, and records the outcome as the last error. The hidden list is shared by the
 * whole process under a mutex and read on each lookup, so exports can vanish even for handles
 * obtained earlier.
 */
#include "platform/module.h"

#include <strings.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/service_notify.h"
#include "platform/system_info.h"
#include "platform/systemd_bus.h"

namespace platform {

struct Export {
  const char* name;
  FARPROC address;
};

struct Module {
  const char* name;
  // Run on each lookup and not cached, so the answer can change while the process runs.
  bool (*present)();
  bool already_loaded;
  std::vector<Export> exports;
};

namespace {

bool SystemBusReachable() { return systemd::OpenSystemBus() != nullptr; }

bool Always() { return true; }

template <typename F>
FARPROC ToFarProc(F* function) {
  // The caller must cast the address back to the function's real type before calling it.
  return reinterpret_cast<FARPROC>(function);
}

const std::vector<Module>& Modules() {
  // Handles point into this vector, so it must not change once built.
  static const std::vector<Module> modules = {
      {"SecHost.dll",
       SystemBusReachable,
       false,
       {{"SubscribeServiceChangeNotifications", ToFarProc(&SubscribeServiceChangeNotifications)},
        {"UnsubscribeServiceChangeNotifications",
         ToFarProc(&UnsubscribeServiceChangeNotifications)}}},
      {"ntdll.dll", Always, true, {{"RtlGetVersion", ToFarProc(&RtlGetVersion)}}},
  };
  return modules;
}

struct Hidden {
  std::string module;
  std::string proc;  // empty: the whole module
};

std::mutex hidden_mutex;
std::vector<Hidden> hidden;  // test seam only

bool IsHidden(const char* module, const char* proc) {
  std::lock_guard lock(hidden_mutex);
  return std::any_of(hidden.begin(), hidden.end(), [&](const Hidden& entry) {
    // A null `proc` asks about the whole module, which an entry hiding a single export does not
    // match. Export names are compared with case.
    return strcasecmp(entry.module.c_str(), module) == 0 &&
           (entry.proc.empty() || (proc != nullptr && entry.proc == proc));
  });
}

const Module* Find(const std::string& name) {
  for (const auto& module : Modules()) {
    if (strcasecmp(module.name, name.c_str()) == 0) return &module;
  }
  return nullptr;
}

HMODULE Present(const Module* module) {
  // The order matters: a null module is not dereferenced, and a hidden one is not probed.
  if (module == nullptr || IsHidden(module->name, nullptr) || !module->present()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return module;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR file_name) {
  if (file_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Present(Find(file_name));
}

HMODULE GetModuleHandleW(const wchar_t* module_name) {
  if (module_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string narrow;
  for (const wchar_t* c = module_name; *c != 0; ++c) {
    // Table names are ASCII, so such a name cannot match. Narrowing it could make a false match:
    // 0x173 would become 0x73, the letter s.
    if (*c > 0x7f) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    narrow += static_cast<char>(*c);
  }
  const Module* module = Find(narrow);
  // SecHost.dll is refused here even after LoadLibraryA has returned it, as no load state is kept.
  if (module != nullptr && !module->already_loaded) module = nullptr;
  return Present(module);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
  if (module == nullptr || proc_name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!IsHidden(module->name, proc_name)) {
    for (const auto& entry : module->exports) {
      if (std::string(entry.name) == proc_name) {
        SetLastError(ERROR_SUCCESS);
        return entry.address;
      }
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Nothing is counted or unloaded, so the handle stays usable.
  return TRUE;
}

namespace test_seams {

// The pointers are kept and read again by the destructor, so both strings must outlive this
// object.
ScopedHiddenModule::ScopedHiddenModule(const char* module_name, const char* proc_name)
    : module_name_(module_name), proc_name_(proc_name) {
  std::lock_guard lock(hidden_mutex);
  hidden.push_back({module_name, proc_name != nullptr ? proc_name : ""});
}

ScopedHiddenModule::~ScopedHiddenModule() {
  std::lock_guard lock(hidden_mutex);
  std::string proc = proc_name_ != nullptr ? proc_name_ : "";
  auto it = std::find_if(hidden.begin(), hidden.end(), [&](const Hidden& entry) {
    return entry.module == module_name_ && entry.proc == proc;
  });
  // One entry is removed per object, so of two scopes hiding the same name the second still hides
  // it.
  if (it != hidden.end()) hidden.erase(it);
}

}  // namespace test_seams

}  // namespace platform
