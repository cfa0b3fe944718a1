/*
 * Reads the link /proc/self/exe anew on each call and copies the path out under the Windows
 * truncation rules. The link is read before the buffer is examined, so a failed read is reported
 * even when `size` is 0.
 */
#include "platform/module_file_name.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

// The whole link target; readlink gives no length, so grow until it is shorter than the buffer.
bool ReadExecutableLink(std::string& path) {
  std::string buffer(256, '\0');
  while (buffer.size() <= (1u << 20)) {
    const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return false;
    // A completely filled buffer may hold a cut path, so a path of exactly 256 bytes is read again
    // with 512.
    if (static_cast<size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<size_t>(got));
      path = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
  return false;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string path;
  if (!ReadExecutableLink(path)) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (size == 0 || file_name == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The null needs room too: a 10-character path with size 10 gives 9 characters, a null and the
  // result 10.
  if (path.size() >= size) {
    std::memcpy(file_name, path.data(), size - 1);
    file_name[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(file_name, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

}  // namespace platform
