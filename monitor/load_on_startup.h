#pragma once
// The log-on start value: the program's quoted path under the Run key of HKEY_LOCAL_MACHINE.

#include <optional>
#include <string>
#include <string_view>

namespace monitor {

// The value that starts the program at `path` at log-on: the path in double quotes. Empty
// when that command line would not split back into exactly the one path (a path holding a
// '"' would start another program, or the same one with other arguments).
std::optional<std::string> RunValueFor(std::string_view path);

// Whether the value can be read as a string into a 512-byte buffer.
bool IsLoadOnStartup(const char* valuename);

enum class LoadOnStartupResult {
  Changed,          // written or deleted: the menu is rebuilt
  Unchanged,        // removing failed or there was nothing to remove: silent
  CreateKeyFailed,  // the key cannot be created or opened for writing
  SetValueFailed,   // the value cannot be written (also: the program path does not fit)
};

LoadOnStartupResult SetLoadOnStartup(bool enable, const char* valuename);

// The warning for a result, or null when none is shown.
const char* LoadOnStartupWarning(LoadOnStartupResult result);

}  // namespace monitor
