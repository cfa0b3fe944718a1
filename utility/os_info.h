#pragma once
// Operating-system and machine information: version, names, environment, folders, volumes,
// free disk space, and ending a child process together with this one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace utility {

enum class OPERATINGSYSTEM : uint32_t {
  WINDOWS10 = 0,           // 10.0 workstation: "Windows 10"
  WINDOWS8 = 1,            // 6.2, 6.3 workstation: "Windows 8"
  WINDOWS7 = 2,            // 6.1 workstation: "Windows 7"
  WINDOWSVISTA = 3,        // 6.0 workstation: "Windows Vista"
  WINDOWSXP = 4,           // 5.1; 5.2 workstation: "Windows XP"
  WINDOWS2000 = 5,         // 5.0
  UNKNOWNWINDOWS = 6,      // anything else: "Unknown Windows"
  WINDOWSHOMESERVER = 7,   // 5.2 with the home-server suite
  WINDOWSSERVER2016 = 8,   // 10.0 server
  WINDOWSSERVER2012 = 9,   // 6.2, 6.3 server
  WINDOWSSERVER2008 = 10,  // 6.0, 6.1 server
  WINDOWSSERVER2003 = 11,  // 5.2 server
  LINUX = 12,              // "Linux"
};

struct DiskSpace {
  int32_t result = 2;  // 0 ok, 2 the query failed
  uint64_t freebytes = 0;
};

// LINUX on this build; on Windows the value for the reported version, UNKNOWNWINDOWS when the
// version cannot be read.
OPERATINGSYSTEM GetOperatingSystem();
// The value for Windows version numbers, product type (1 workstation) and suite mask.
OPERATINGSYSTEM OperatingSystemOf(uint32_t major, uint32_t minor, uint8_t product_type,
                                  uint16_t suite_mask);
std::optional<OPERATINGSYSTEM> ToOperatingSystem(int32_t value);
// Throws std::runtime_error("Invalid OPERATINGSYSTEM") for a value without display text:
// check values from outside with HasDisplayText first.
const std::string& ToString(OPERATINGSYSTEM os);
bool HasDisplayText(OPERATINGSYSTEM os);
bool IsWindows(OPERATINGSYSTEM os);
bool IsLinux(OPERATINGSYSTEM os);

const std::string& GetArchitecture();
const std::string& GetCompiler();

// Empty on failure.
std::string GetComputerName();
std::string GetUserName();
std::vector<std::string> GetEnvironmentVariables();
std::filesystem::path GetCommonAppDataPath();
std::filesystem::path GetVolumePathName(const std::filesystem::path& path);

// True when `path` is `base` or lies below it; neither has to exist.
bool IsSubPath(const std::filesystem::path& base, const std::filesystem::path& path);

DiskSpace GetDiskFreeSpace(const std::string& directory);

// 0 ok, 1 creating the job failed, 2 setting its limits failed, 3 assigning the process failed.
int KillOnClose(platform::HANDLE process);

}  // namespace utility
