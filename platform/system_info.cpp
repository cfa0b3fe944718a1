/*
 * Answers Windows-shaped system queries from uname, the passwd database, the environment,
 * /proc/self/mountinfo and statvfs. The BOOL queries fail through Fail, which sets the thread's
 * last error and returns FALSE, while the version and folder queries return their own status and
 * leave the last error alone. Both name queries end in CopyOut, which applies the size protocol,
 * and the volume query matches a resolved path against MountPoints. Nothing is cached, so a call
 * reflects the system as it is at that moment.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace platform {

namespace {

namespace fs = std::filesystem;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Errnos without a case here collapse into ERROR_GEN_FAILURE, so a caller cannot tell ELOOP from
// EIO.
DWORD ErrnoToError(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Copies `text` and its NUL into a buffer of `*size` characters, or reports the size needed.
BOOL CopyOut(const std::string& text, LPSTR buffer, DWORD* size, DWORD too_small,
             bool size_counts_nul) {
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The size travels in a DWORD, so a longer text is refused before the cast below could truncate
  // its length.
  if (text.size() + 1 > 0xFFFFFFFFu) return Fail(ERROR_GEN_FAILURE);
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  // A null buffer is the sizing call. For "host", needed is 5: a null or 4-byte buffer fails with
  // *size set to 5, and a 5-byte buffer succeeds with *size 5 or 4, depending on size_counts_nul.
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return Fail(too_small);
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = size_counts_nul ? needed : needed - 1;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::string Unescape(const std::string& field) {
  // mountinfo writes space, tab, newline and backslash as \ooo.
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash, otherwise it is copied as it stands. In "a\040b"
    // the digits give 32, a space; i then skips them and the loop's own step passes the last one.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The mount points of this process's mount namespace.
std::vector<fs::path> MountPoints() {
  std::vector<fs::path> points;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    // The mount point is the fifth field. Splitting at white space works because spaces inside a
    // path are still escaped here, so Unescape must come after the split.
    if (fields >> id >> parent >> device >> root >> mount_point) {
      points.emplace_back(Unescape(mount_point));
    }
  }
  return points;
}

// Compares whole components, not characters: /data is a prefix of /data/x but not of /database. A
// prefix with more components than the path fails when q runs out.
bool IsPrefix(const fs::path& prefix, const fs::path& path) {
  auto p = prefix.begin();
  auto q = path.begin();
  for (; p != prefix.end(); ++p, ++q) {
    if (p->empty()) continue;  // trailing separator
    if (q == path.end() || *p != *q) return false;
  }
  return true;
}

}  // namespace

NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* version) {
  // The caller must set the size field before the call; any other value is refused and the record
  // stays untouched.
  if (version == nullptr || version->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    return STATUS_INVALID_PARAMETER;
  }
  utsname names{};
  if (uname(&names) != 0) return STATUS_INVALID_PARAMETER;
  unsigned numbers[3] = {0, 0, 0};
  const char* cursor = names.release;
  // Reads up to three dot-separated numbers and stops at the first other character:
  // "6.8.0-45-generic" gives 6, 8 and 0. Parts that are absent stay 0.
  for (unsigned& number : numbers) {
    char* end = nullptr;
    unsigned long value = std::strtoul(cursor, &end, 10);
    if (end == cursor) break;
    number = static_cast<unsigned>(value);
    if (*end != '.') break;
    cursor = end + 1;
  }
  *version = OSVERSIONINFOEXW{};
  version->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  version->dwMajorVersion = numbers[0];
  version->dwMinorVersion = numbers[1];
  version->dwBuildNumber = numbers[2];
  version->dwPlatformId = VER_PLATFORM_LINUX;
  version->wProductType = VER_NT_WORKSTATION;
  return STATUS_SUCCESS;
}

BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, LPSTR buffer, DWORD* size) {
  // The last byte is never offered to gethostname, so the name ends in a NUL even if the call
  // writes none.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return Fail(ErrnoToError(errno));
  std::string name = host;
  if (format == ComputerNameNetBIOS) {
    // Without a dot, find returns npos and substr keeps the whole name; "db1.lan" becomes "db1".
    name = name.substr(0, name.find('.'));
  } else if (format != ComputerNameDnsHostname) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return CopyOut(name, buffer, size, ERROR_MORE_DATA, false);
}

BOOL GetUserNameA(LPSTR buffer, DWORD* size) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when it has no figure to suggest, hence the fixed starting size.
  std::vector<char> scratch(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int r;
  // ERANGE means the entry did not fit, so the buffer doubles and the lookup runs again. Growth
  // ends once the buffer reaches 1 MiB; an ERANGE at that size falls into the failure below.
  while ((r = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found)) == ERANGE &&
         scratch.size() < (1u << 20)) {
    scratch.resize(scratch.size() * 2);
  }
  // A result of 0 with found still null means that the user id has no passwd entry.
  if (r != 0 || found == nullptr) return Fail(ERROR_NO_SUCH_DOMAIN);
  // pw_name points into scratch, so it has to be copied out before this function returns.
  return CopyOut(found->pw_name, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

LPSTR GetEnvironmentStringsA() {
  // Starts at 1 for the closing NUL. "A=1" and "B=22" make 1 + 4 + 5 = 10 bytes; an empty
  // environment gives a block of one NUL.
  size_t total = 1;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    total += std::strlen(*entry) + 1;
  }
  auto* block = new char[total];
  char* cursor = block;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    size_t length = std::strlen(*entry) + 1;
    std::memcpy(cursor, *entry, length);
    cursor += length;
  }
  *cursor = '\0';
  return block;
}

// The block must come from GetEnvironmentStringsA, whose new[] this delete[] matches. Null is
// accepted and does nothing.
BOOL FreeEnvironmentStringsA(LPSTR block) {
  delete[] block;
  return TRUE;
}

HRESULT SHGetFolderPathA(void* /*window*/, int csidl, HANDLE /*token*/, DWORD flags, LPSTR path) {
  if (path == nullptr || flags != SHGFP_TYPE_CURRENT || csidl != CSIDL_COMMON_APPDATA) {
    return E_INVALIDARG;
  }
  std::string folder = "/usr/local/share";
  if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs != nullptr) {
    std::istringstream list(dirs);
    std::string entry;
    while (std::getline(list, entry, ':')) {
      // Empty and relative entries are passed over: "share::/opt/share:/usr/share" yields
      // /opt/share.
      if (!entry.empty() && entry[0] == '/') {
        folder = entry;
        break;
      }
    }
  }
  // The NUL needs a place too, so the longest folder that fits has MAX_PATH - 1 = 259 characters.
  if (folder.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return S_OK;
}

BOOL GetVolumePathNameA(LPCSTR file_name, LPSTR volume_path_name, DWORD buffer_length) {
  if (file_name == nullptr || *file_name == '\0' || volume_path_name == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::error_code error;
  fs::path path = fs::absolute(file_name, error);
  if (error) return Fail(ERROR_INVALID_PARAMETER);
  path = path.lexically_normal();
  // Symbolic links lead to other file systems: the nearest existing ancestor decides.
  while (!fs::exists(fs::symlink_status(path, error)) && path.has_relative_path()) {
    path = path.parent_path();
  }
  // Mount points are real locations, so links must be resolved before comparing. The climb above
  // does not follow links: a dangling one counts as existing, ends the climb and fails here.
  fs::path resolved = fs::canonical(path, error);
  if (error) return Fail(ErrnoToError(error.value()));
  fs::path best = "/";
  // The deepest mount point wins. For /mnt/data/x, the mounts /, /mnt and /mnt/data have 1, 2 and
  // 3 components, so /mnt/data is chosen. Starting from "/" guarantees an answer even when the
  // list is empty.
  for (const auto& point : MountPoints()) {
    if (IsPrefix(point, resolved) &&
        std::distance(point.begin(), point.end()) > std::distance(best.begin(), best.end())) {
      best = point;
    }
  }
  std::string text = best.string();
  if (text.size() + 1 > buffer_length) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(volume_path_name, text.c_str(), text.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory_name, ULARGE_INTEGER* free_bytes_available_to_caller,
                         ULARGE_INTEGER* total_number_of_bytes,
                         ULARGE_INTEGER* total_number_of_free_bytes) {
  const char* directory = directory_name != nullptr ? directory_name : ".";
  struct stat info {};
  if (stat(directory, &info) != 0) return Fail(ErrnoToError(errno));
  // statvfs also accepts plain files, so the directory rule needs its own check.
  if (!S_ISDIR(info.st_mode)) return Fail(ERROR_DIRECTORY);
  struct statvfs volume {};
  if (statvfs(directory, &volume) != 0) return Fail(ErrnoToError(errno));
  // statvfs counts blocks in units of f_frsize; f_bsize stands in only when that is zero.
  ULONGLONG unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  if (free_bytes_available_to_caller != nullptr) {
    // f_bavail leaves out blocks reserved for privileged users, so this can be less than the
    // f_bfree total below.
    free_bytes_available_to_caller->QuadPart = unit * volume.f_bavail;
  }
  if (total_number_of_bytes != nullptr) total_number_of_bytes->QuadPart = unit * volume.f_blocks;
  if (total_number_of_free_bytes != nullptr) {
    total_number_of_free_bytes->QuadPart = unit * volume.f_bfree;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform
