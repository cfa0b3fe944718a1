/*
 * Answers questions about the machine by wrapping platform calls, turning a failed call into an
 * empty result, UNKNOWNWINDOWS or a result code. GetOperatingSystem reads the version and leaves
 * the mapping to OperatingSystemOf, which makes no system calls. Display texts sit in one table
 * that both ToString and HasDisplayText consult, so the two agree on which values have a text.
 * IsSubPath brings both paths to one normal form before it climbs from the second towards the
 * root. KillOnClose stands apart because it changes state, tying another process to a job.
 */
#include "utility/os_info.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/job_object.h"
#include "platform/module.h"
#include "platform/system_info.h"

namespace utility {

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Upper bound for ToOperatingSystem; it must follow if an enumerator is added after LINUX.
constexpr uint32_t kLastValue = static_cast<uint32_t>(OPERATINGSYSTEM::LINUX);

// Display texts by value; null where the value has none.
const std::string* DisplayText(OPERATINGSYSTEM os) {
  // Static storage keeps the returned pointers valid, and ToString hands them on as references.
  static const std::string texts[] = {"Windows 10", "Windows 8",     "Windows 7",
                                      "Windows Vista", "Windows XP", "Unknown Windows",
                                      "Linux"};
  switch (os) {
    case OPERATINGSYSTEM::WINDOWS10: return &texts[0];
    case OPERATINGSYSTEM::WINDOWS8: return &texts[1];
    case OPERATINGSYSTEM::WINDOWS7: return &texts[2];
    case OPERATINGSYSTEM::WINDOWSVISTA: return &texts[3];
    case OPERATINGSYSTEM::WINDOWSXP: return &texts[4];
    case OPERATINGSYSTEM::UNKNOWNWINDOWS: return &texts[5];
    case OPERATINGSYSTEM::LINUX: return &texts[6];
    default: return nullptr;
  }
}

// Drops a trailing separator ("/a/b/" -> "/a/b"), which would otherwise be a step of its own.
fs::path Normal(const fs::path& path) {
  // Works on the text alone apart from the current directory, so the path need not exist and
  // symbolic links are not resolved: "/a/./b/../c" becomes "/a/c".
  fs::path normal = fs::absolute(path).lexically_normal();
  // The relative-path test spares a bare root such as "/", which has no file name either but must
  // stay as it is.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// Root names such as drive letters match without regard to case; everything after them must match
// exactly. Both arguments are expected in the form Normal returns.
bool SamePath(const fs::path& a, const fs::path& b) {
  std::string root_a = a.root_name().string();
  std::string root_b = b.root_name().string();
  if (root_a.size() != root_b.size()) return false;
  for (size_t i = 0; i < root_a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(root_a[i])) !=
        std::tolower(static_cast<unsigned char>(root_b[i]))) {
      return false;
    }
  }
  return a.has_root_directory() == b.has_root_directory() &&
         a.relative_path().native() == b.relative_path().native();
}

}  // namespace

OPERATINGSYSTEM OperatingSystemOf(uint32_t major, uint32_t minor, uint8_t product_type,
                                  uint16_t suite_mask) {
  bool workstation = product_type == VER_NT_WORKSTATION;
  switch (major) {
    case 10:
      if (minor != 0) return OPERATINGSYSTEM::UNKNOWNWINDOWS;
      return workstation ? OPERATINGSYSTEM::WINDOWS10 : OPERATINGSYSTEM::WINDOWSSERVER2016;
    case 6:
      if (minor == 2 || minor == 3) {
        return workstation ? OPERATINGSYSTEM::WINDOWS8 : OPERATINGSYSTEM::WINDOWSSERVER2012;
      }
      if (minor == 1) return workstation ? OPERATINGSYSTEM::WINDOWS7 : OPERATINGSYSTEM::WINDOWSSERVER2008;
      if (minor == 0) {
        return workstation ? OPERATINGSYSTEM::WINDOWSVISTA : OPERATINGSYSTEM::WINDOWSSERVER2008;
      }
      return OPERATINGSYSTEM::UNKNOWNWINDOWS;
    case 5:
      if (minor == 2) {
        // The suite bit has to be tested before the product type, or a home server would come out
        // as WINDOWSXP or WINDOWSSERVER2003.
        if (suite_mask & VER_SUITE_WH_SERVER) return OPERATINGSYSTEM::WINDOWSHOMESERVER;
        return workstation ? OPERATINGSYSTEM::WINDOWSXP : OPERATINGSYSTEM::WINDOWSSERVER2003;
      }
      if (minor == 1) return OPERATINGSYSTEM::WINDOWSXP;
      if (minor == 0) return OPERATINGSYSTEM::WINDOWS2000;
      return OPERATINGSYSTEM::UNKNOWNWINDOWS;
    default:
      return OPERATINGSYSTEM::UNKNOWNWINDOWS;
  }
}

OPERATINGSYSTEM GetOperatingSystem() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return OPERATINGSYSTEM::UNKNOWNWINDOWS;
  auto get_version = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
  if (get_version == nullptr) return OPERATINGSYSTEM::UNKNOWNWINDOWS;
  OSVERSIONINFOEXW version{};
  // RtlGetVersion reads this size to learn which structure it was given, so it must be set before
  // the call.
  version.dwOSVersionInfoSize = sizeof version;
  if (get_version(&version) != STATUS_SUCCESS) return OPERATINGSYSTEM::UNKNOWNWINDOWS;
  // The platform is checked before the numbers, because OperatingSystemOf would turn any version,
  // 6.1 for example, into a Windows value.
  if (version.dwPlatformId == VER_PLATFORM_LINUX) return OPERATINGSYSTEM::LINUX;
  return OperatingSystemOf(version.dwMajorVersion, version.dwMinorVersion, version.wProductType,
                           version.wSuiteMask);
}

std::optional<OPERATINGSYSTEM> ToOperatingSystem(int32_t value) {
  // The cast turns negative input into a large number (-1 becomes 4294967295), so one comparison
  // rejects both ends.
  if (static_cast<uint32_t>(value) > kLastValue) return std::nullopt;
  return static_cast<OPERATINGSYSTEM>(value);
}

const std::string& ToString(OPERATINGSYSTEM os) {
  const std::string* text = DisplayText(os);
  if (text == nullptr) throw std::runtime_error("Invalid OPERATINGSYSTEM");
  return *text;
}

bool HasDisplayText(OPERATINGSYSTEM os) { return DisplayText(os) != nullptr; }

bool IsWindows(OPERATINGSYSTEM os) {
  // Depends on the enumerator order: the Windows values fill 0 to 11 and LINUX follows at 12. A
  // new Windows value after LINUX would be missed.
  return static_cast<uint32_t>(os) <= static_cast<uint32_t>(OPERATINGSYSTEM::WINDOWSSERVER2003);
}

bool IsLinux(OPERATINGSYSTEM os) { return os == OPERATINGSYSTEM::LINUX; }

const std::string& GetArchitecture() {
#if defined(__x86_64__) || defined(_M_X64)
  static const std::string text = "x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  static const std::string text = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  static const std::string text = "x86";
#else
  static const std::string text = "unknown";
#endif
  return text;
}

const std::string& GetCompiler() {
#if defined(__clang__)
  // Clang is tested before GCC because it defines __GNUC__ as well.
  static const std::string text = "Clang " + std::to_string(__clang_major__);
#elif defined(__GNUC__)
  static const std::string text = "GCC " + std::to_string(__GNUC__);
#elif defined(_MSC_VER)
  static const std::string text = "MSVC 14";
#else
  static const std::string text = "unknown";
#endif
  return text;
}

std::string GetComputerName() {
  DWORD size = 0;
  // This call is meant to fail; it only reports the needed size, terminator included, so a size of
  // 1 means an empty name.
  GetComputerNameExA(ComputerNameNetBIOS, nullptr, &size);
  if (size <= 1) return {};
  std::vector<char> buffer(size, '\0');
  if (!GetComputerNameExA(ComputerNameNetBIOS, buffer.data(), &size)) return {};
  // After success size no longer counts the terminator, so the string ends at the last character
  // of the name.
  return std::string(buffer.data(), std::min<size_t>(size, buffer.size()));
}

std::string GetUserName() {
  char buffer[257] = {};
  DWORD size = sizeof buffer;
  if (!platform::GetUserNameA(buffer, &size)) return {};
  return buffer;
}

std::vector<std::string> GetEnvironmentVariables() {
  std::vector<std::string> entries;
  LPSTR block = GetEnvironmentStringsA();
  if (block == nullptr) return entries;
  // The block holds zero-terminated strings back to back and ends with an empty one: "A=1", "B=2",
  // "" gives two entries. The extra 1 steps over each terminator.
  for (const char* entry = block; *entry != '\0'; entry += std::char_traits<char>::length(entry) + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsA(block);
  return entries;
}

fs::path GetCommonAppDataPath() {
  char path[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
    return {};
  }
  return fs::path(path);
}

fs::path GetVolumePathName(const fs::path& path) {
  char volume[MAX_PATH] = {};
  if (!GetVolumePathNameA(path.string().c_str(), volume, MAX_PATH)) return {};
  fs::path result(volume);
  std::error_code error;
  // The overload with an error code reports a missing or unreadable volume as false instead of
  // throwing, and the caller gets an empty path.
  return fs::is_directory(result, error) ? result : fs::path();
}

bool IsSubPath(const fs::path& base, const fs::path& path) {
  fs::path normal_base = Normal(base);
  fs::path current = Normal(path);
  // Climbs one whole component at a time, so "/a/bc" is not taken to lie below "/a/b": the steps
  // are "/a/bc", "/a" and "/", and none equals the base.
  while (!current.empty()) {
    if (SamePath(current, normal_base)) return true;
    fs::path parent = current.parent_path();
    // The parent of a root is the root itself, so without this test the loop would never end for a
    // path outside the base.
    if (SamePath(parent, current)) return false;
    current = parent;
  }
  return false;
}

DiskSpace GetDiskFreeSpace(const std::string& directory) {
  ULARGE_INTEGER available{}, total{}, free_bytes{};
  if (!GetDiskFreeSpaceExA(directory.c_str(), &available, &total, &free_bytes)) return {2, 0};
  // Reports the free space of the whole volume, which can exceed what a quota leaves to the caller
  // (available).
  return {0, free_bytes.QuadPart};
}

int KillOnClose(HANDLE process) {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return 1;
  // The job handle stays open on purpose: the system closes it when this process ends.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // The limit is set before the process joins, so the process is never in the job without it.
  // Closing the last job handle then ends the process.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return 2;
  }
  if (!AssignProcessToJobObject(job, process)) return 3;
  return 0;
}

}  // namespace utility
