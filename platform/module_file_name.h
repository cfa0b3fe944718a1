#pragma once
// The path of the running program, shaped as GetModuleFileNameA, read from the process's
// own executable link.

#include "platform/types.h"

namespace platform {

struct Module;
using HMODULE = const Module*;

// Only the program itself (a null module) has a file name here; any other module gives 0 with
// ERROR_MOD_NOT_FOUND. Returns the length copied without the terminating null. When the path
// does not fit, it is cut to size - 1 characters and terminated, the result is `size` and the
// last error is ERROR_INSUFFICIENT_BUFFER, so a caller can tell a truncated path.
DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size);

}  // namespace platform
