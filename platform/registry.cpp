/*
 * Keeps the values of one registry key, the Run key, as desktop entries in the user's autostart
 * folder, one file per value name. Setting a value splits the Windows command line into arguments,
 * quotes them for the entry and replaces the file whole. Reading goes the other way, so the
 * returned line is rebuilt from the arguments and not stored verbatim. Handles carry access rights
 * but no path: the folder is worked out from the environment on each call that needs it.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/desktop_entry.h"

namespace platform {

// A false `root` means the Run key; there is no third kind. `access` holds the rights asked for at
// opening.
struct RegistryKey {
  bool root;
  REGSAM access;
};

namespace {

// Static, so it must never be deleted. Its rights are not consulted, because the calls test `root`
// first.
RegistryKey local_machine{true, KEY_ALL_ACCESS};

// Larger entries are not ours; reading stops there.
constexpr size_t kMaxEntrySize = 64 * 1024;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters alone, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsEmpty(LPCSTR text) { return text == nullptr || *text == '\0'; }

// Names that are desktop file names inside the folder and nothing else.
bool IsValueNameUsable(LPCSTR name) {
  // Refusing a leading dot also keeps values apart from the temporary files of WriteEntryFile.
  if (IsEmpty(name) || name[0] == '.') return false;
  size_t length = 0;
  for (const char* p = name; *p != '\0'; ++p, ++length) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  // With ".desktop" added, the longest file name is 208 bytes, within the 255 that Linux file
  // systems usually allow.
  return length <= 200;
}

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;  // the convention ignores relative values
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  // The password database is asked only when neither variable holds an absolute path.
  const passwd* entry = ::getpwuid(::getuid());
  return std::string(entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "") + "/.config";
}

std::string AutostartFolder() { return ConfigHome() + "/autostart"; }

std::string EntryPath(LPCSTR value_name) { return AutostartFolder() + "/" + value_name + ".desktop"; }

// ENOENT means a missing path here, so callers for whom it means a missing value test for it
// before calling. Codes not listed become a write fault.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_WRITE_FAULT;
  }
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creating or renaming a file in a folder needs both write and search permission on it.
bool IsWritableFolder(const std::string& path) { return IsFolder(path) && ::access(path.c_str(), W_OK | X_OK) == 0; }

// Creates the folder and any missing parent, private to the user as the convention asks.
bool MakeFolders(const std::string& path) {
  if (IsFolder(path)) return true;
  const size_t slash = path.rfind('/');
  // Parents come first: if only /home/u exists, /home/u/.config is made before
  // /home/u/.config/autostart. The recursion stops at the top level.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // Another process may create the folder after the check above, so EEXIST is a success if a
  // folder is there now.
  return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(path));
}

// The key named by (key, sub_key): the Run key, the root, or nothing.
enum class Target { None, Root, Run };

// A path is accepted only below the root; a Run handle must come with an empty `sub_key`.
Target Resolve(HKEY key, LPCSTR sub_key) {
  if (key == nullptr) return Target::None;
  if (key->root) {
    if (IsEmpty(sub_key)) return Target::Root;
    return EqualsNoCase(sub_key, kRunKeyPath) ? Target::Run : Target::None;
  }
  return IsEmpty(sub_key) ? Target::Run : Target::None;
}

// Closes the descriptor on each way out of a function, unless `fd` was set back to -1.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// 0 or an error number; `data` receives the file's bytes.
DWORD ReadEntryFile(const std::string& path, std::string& data) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) {
    // A symbolic link is followed by nobody else either; count it as absent.
    return errno == ENOENT || errno == ELOOP ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
  }
  struct stat st {};
  // Examining the open descriptor and not the path ensures that the file checked is the file read.
  // A folder counts as absent.
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ERROR_INVALID_DATA;
    if (got == 0) break;
    // Tested before appending, so `data` never passes 65536 bytes: exactly that many are accepted,
    // one more is an error.
    if (data.size() + static_cast<size_t>(got) > kMaxEntrySize) return ERROR_INVALID_DATA;
    data.append(buffer, static_cast<size_t>(got));
  }
  return ERROR_SUCCESS;
}

// Writes a temporary file beside the entry and renames it over the entry once complete.
DWORD WriteEntryFile(const std::string& folder, const std::string& path, const std::string& text) {
  // The temporary file shares the folder so that the rename stays within one file system and
  // replaces the entry in one step.
  std::string temp = folder + "/.entry-XXXXXX";
  // mkostemp fills in the X characters in place, so `temp` then holds the real name for the rename
  // and the unlink.
  Fd file{::mkostemp(temp.data(), O_CLOEXEC)};
  if (file.fd < 0) return ErrorFromErrno(errno);
  size_t done = 0;
  int error = 0;
  while (done < text.size() && error == 0) {
    const ssize_t put = ::write(file.fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so EIO is used for it.
      error = put < 0 ? errno : EIO;
    } else {
      done += static_cast<size_t>(put);
    }
  }
  // mkostemp creates the file with mode 0600; this lets others read it.
  if (error == 0 && ::fchmod(file.fd, 0644) != 0) error = errno;
  // The data must reach the disk before the rename, or a crash could leave an incomplete file
  // under the final name.
  if (error == 0 && ::fsync(file.fd) != 0) error = errno;
  const int fd = file.fd;
  // Ownership leaves `file` here, so the descriptor is closed once and an error from close can
  // still stop the rename.
  file.fd = -1;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return ErrorFromErrno(error);
  }
  return ERROR_SUCCESS;
}

// The value's data as a Windows command line, or an error number.
DWORD ReadValue(LPCSTR value_name, std::string& data) {
  // Such a name cannot have been stored, so reading reports it as missing, while RegSetValueExA
  // rejects it as a bad parameter.
  if (!IsValueNameUsable(value_name)) return ERROR_FILE_NOT_FOUND;
  std::string text;
  if (const DWORD error = ReadEntryFile(EntryPath(value_name), text); error != ERROR_SUCCESS) return error;
  const auto entry = ParseDesktopEntry(text);
  if (!entry) return ERROR_INVALID_DATA;
  // The desktop entry convention treats a hidden entry as deleted.
  if (entry->hidden) return ERROR_FILE_NOT_FOUND;
  const auto arguments = UnquoteExec(entry->exec);
  if (!arguments) return ERROR_INVALID_DATA;
  const auto line = JoinCommandLine(*arguments);
  if (!line) return ERROR_INVALID_DATA;
  data = *line;
  return ERROR_SUCCESS;
}

HKEY NewRunKey(REGSAM desired) { return new RegistryKey{false, desired}; }

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &local_machine;

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  switch (Resolve(key, sub_key)) {
    case Target::None:
      return ERROR_FILE_NOT_FOUND;
    case Target::Root:
      *result = HKEY_LOCAL_MACHINE;
      return ERROR_SUCCESS;
    case Target::Run:
      break;
  }
  // A missing folder is an empty key; writing creates it.
  const std::string folder = AutostartFolder();
  // An existing folder without write permission is refused now. For a missing one the open
  // succeeds, and trouble creating it shows up in RegSetValueExA.
  if ((desired & KEY_SET_VALUE) != 0 && IsFolder(folder) && !IsWritableFolder(folder)) return ERROR_ACCESS_DENIED;
  *result = NewRunKey(desired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR /*key_class*/, DWORD options,
                        REGSAM desired, const void* security_attributes, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || reserved != 0 || options != REG_OPTION_NON_VOLATILE || security_attributes != nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  const Target target = Resolve(key, sub_key);
  if (target == Target::None) return ERROR_ACCESS_DENIED;  // no other key can be made here
  if (target == Target::Root) {
    *result = HKEY_LOCAL_MACHINE;
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  const std::string folder = AutostartFolder();
  // Must be asked before MakeFolders, or a new key would be reported as an existing one.
  const bool existed = IsFolder(folder);
  // Whatever keeps the folder from being made or written (permissions, a file in its
  // place) is one condition to the caller: the key cannot be written.
  if (!MakeFolders(folder)) return ERROR_ACCESS_DENIED;
  if ((desired & KEY_SET_VALUE) != 0 && !IsWritableFolder(folder)) return ERROR_ACCESS_DENIED;
  *result = NewRunKey(desired);
  if (disposition != nullptr) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegGetValueA(HKEY key, LPCSTR sub_key, LPCSTR value_name, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD data_size) {
  if ((flags & RRF_RT_ANY) == 0 || (data != nullptr && data_size == nullptr)) return ERROR_INVALID_PARAMETER;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  const Target target = Resolve(key, sub_key);
  if (target != Target::Run) return ERROR_FILE_NOT_FOUND;  // the root holds no values
  // Rights are checked for a Run handle used directly; a lookup by path from the root carries none
  // to check.
  if (IsEmpty(sub_key) && !key->root && (key->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  std::string value;
  if (const DWORD error = ReadValue(value_name, value); error != ERROR_SUCCESS) return static_cast<LSTATUS>(error);
  // The value is read first, so a missing value is reported as not found even when the requested
  // type would not fit.
  if ((flags & RRF_RT_REG_SZ) == 0) return ERROR_UNSUPPORTED_TYPE;
  if (type != nullptr) *type = REG_SZ;
  const size_t needed = value.size() + 1;  // with the terminating null
  if (needed > UINT32_MAX) return ERROR_INVALID_DATA;
  if (data_size == nullptr) return ERROR_SUCCESS;
  // The caller's room must be saved before the needed size overwrites it. A 10-character value
  // needs 11 bytes: with room for 8 the caller gets ERROR_MORE_DATA, the size 11 and untouched
  // data.
  const DWORD room = *data_size;
  *data_size = static_cast<DWORD>(needed);
  if (data == nullptr) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  std::memcpy(data, value.c_str(), needed);
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_size) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (key->root) return ERROR_ACCESS_DENIED;  // the root keeps no values here
  if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (reserved != 0 || (data == nullptr && data_size != 0)) return ERROR_INVALID_PARAMETER;
  if (type != REG_SZ) return ERROR_UNSUPPORTED_TYPE;
  if (!IsValueNameUsable(value_name)) return ERROR_INVALID_PARAMETER;
  std::string_view text(reinterpret_cast<const char*>(data), data_size);
  // One terminating null is optional and dropped: 6 bytes holding "a.exe" and a null give 5
  // characters. Another null left in the text is refused next.
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) return ERROR_INVALID_PARAMETER;
  const auto arguments = SplitCommandLine(text);
  if (!arguments) return ERROR_INVALID_PARAMETER;
  const auto exec = QuoteExec(*arguments);
  if (!exec) return ERROR_INVALID_PARAMETER;
  const std::string folder = AutostartFolder();
  // The folder may be absent even with an open key, since RegOpenKeyExA accepts a missing one.
  if (!MakeFolders(folder)) return ERROR_ACCESS_DENIED;
  return static_cast<LSTATUS>(WriteEntryFile(folder, EntryPath(value_name), FormatDesktopEntry(value_name, *exec)));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR value_name) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (key->root) return ERROR_FILE_NOT_FOUND;
  if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (!IsValueNameUsable(value_name)) return ERROR_FILE_NOT_FOUND;
  if (::unlink(EntryPath(value_name).c_str()) == 0) return ERROR_SUCCESS;
  // A missing folder means a missing value too, so both codes are caught before ErrorFromErrno
  // turns them into a path error.
  return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : static_cast<LSTATUS>(ErrorFromErrno(errno));
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // Closing the static root does nothing and succeeds; a Run handle is freed and must not be used
  // again.
  if (!key->root) delete key;
  return ERROR_SUCCESS;
}

}  // namespace platform
