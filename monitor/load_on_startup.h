#pragma once
// The log-on start value: the program's quoted path under the Run key of HKEY_LOCAL_MACHINE.

namespace monitor {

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
