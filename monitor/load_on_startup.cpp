/*
 * Makes the program start at log-on, or stops that, by writing or deleting one string value under
 * the machine-wide Run key. SetLoadOnStartup takes the path of the running module, has RunValueFor
 * quote it and stores the result; LoadOnStartupWarning turns the outcome into text, or null if
 * there is nothing to say. IsLoadOnStartup asks the registry each time, so no state is kept here.
 */
#include "monitor/load_on_startup.h"

#include <string>
#include <vector>

#include "platform/desktop_entry.h"

#include "platform/module_file_name.h"
#include "platform/registry.h"

namespace monitor {

namespace {

// Closes the key on each return path of SetLoadOnStartup; copying is barred so that no handle is
// closed twice.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_ != nullptr) platform::RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  platform::HKEY* Out() { return &key_; }
  platform::HKEY Get() const { return key_; }

 private:
  platform::HKEY key_ = nullptr;
};

}  // namespace

std::optional<std::string> RunValueFor(std::string_view path) {
  std::string value;
  value.reserve(path.size() + 2);
  value += '"';
  value.append(path);
  value += '"';
  // Splitting the quoted text again tests it: a path with spaces comes back as one argument equal
  // to the path, while one with a '"' inside does not.
  const auto split = platform::SplitCommandLine(value);
  if (!split || split->size() != 1 || split->front() != path) return std::nullopt;
  return value;
}

bool IsLoadOnStartup(const char* valuename) {
  char buffer[512];
  platform::DWORD size = sizeof buffer;
  // The text is not compared, so a value naming another program counts as well.
  return platform::RegGetValueA(platform::HKEY_LOCAL_MACHINE, platform::kRunKeyPath, valuename,
                                platform::RRF_RT_REG_SZ, nullptr, buffer, &size) == platform::ERROR_SUCCESS;
}

LoadOnStartupResult SetLoadOnStartup(bool enable, const char* valuename) {
  ScopedKey key;
  if (!enable) {
    if (platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, platform::kRunKeyPath, 0, platform::KEY_SET_VALUE,
                                key.Out()) != platform::ERROR_SUCCESS) {
      return LoadOnStartupResult::Unchanged;
    }
    return platform::RegDeleteValueA(key.Get(), valuename) == platform::ERROR_SUCCESS
               ? LoadOnStartupResult::Changed
               : LoadOnStartupResult::Unchanged;
  }
  if (platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, platform::kRunKeyPath, 0, nullptr,
                                platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS, nullptr, key.Out(),
                                nullptr) != platform::ERROR_SUCCESS) {
    return LoadOnStartupResult::CreateKeyFailed;
  }
  char path[platform::MAX_PATH];
  // A path that does not fit gives a length equal to the buffer size, so a smaller non-zero length
  // means a whole path.
  const platform::DWORD length = platform::GetModuleFileNameA(nullptr, path, sizeof path);
  // A cut path would start something else at log-on; it is not written.
  if (length == 0 || length >= sizeof path) return LoadOnStartupResult::SetValueFailed;
  const std::optional<std::string> value = RunValueFor(std::string_view(path, length));
  if (!value) return LoadOnStartupResult::SetValueFailed;
  // The size includes the terminating zero, as REG_SZ data must.
  const auto result = platform::RegSetValueExA(key.Get(), valuename, 0, platform::REG_SZ,
                                               reinterpret_cast<const platform::BYTE*>(value->c_str()),
                                               static_cast<platform::DWORD>(value->size() + 1));
  return result == platform::ERROR_SUCCESS ? LoadOnStartupResult::Changed : LoadOnStartupResult::SetValueFailed;
}

const char* LoadOnStartupWarning(LoadOnStartupResult result) {
  switch (result) {
    case LoadOnStartupResult::CreateKeyFailed:
      return "Failed to create registry key";
    case LoadOnStartupResult::SetValueFailed:
      return "Failed to set registry key";
    case LoadOnStartupResult::Changed:
    case LoadOnStartupResult::Unchanged:
      break;
  }
  return nullptr;
}

}  // namespace monitor
