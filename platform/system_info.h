#pragma once
// Queries of the running system shaped as their Windows counterparts: the version (from
// uname), computer and user names, the environment block, the shared data folder, the volume
// that holds a path and a disk's free space.

#include <cstdint>

#include "platform/types.h"

namespace platform {

using WORD = uint16_t;
using BYTE = uint8_t;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  wchar_t szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD VER_SUITE_WH_SERVER = 0x8000;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// This layer's own platform id: the version numbers are the Linux kernel's.
constexpr DWORD VER_PLATFORM_LINUX = 0x4c4e5800;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);

// Fills the record from uname: kernel major, minor and patch numbers, platform
// VER_PLATFORM_LINUX. Reach it through GetModuleHandleW(L"ntdll.dll") and GetProcAddress.
NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* version);
using RtlGetVersionFn = decltype(&RtlGetVersion);

enum COMPUTER_NAME_FORMAT { ComputerNameNetBIOS = 0, ComputerNameDnsHostname = 1 };

// The host name: up to its first '.' for the NetBIOS form, whole for the DNS form. Two-call
// pattern: too small a buffer fails with ERROR_MORE_DATA and sets *size to the characters
// needed with the NUL; success sets it to the length without the NUL.
BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, LPSTR buffer, DWORD* size);

// The effective user's login name. Too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and
// sets *size to the characters needed with the NUL; success sets it likewise.
BOOL GetUserNameA(LPSTR buffer, DWORD* size);

// A copy of the process environment: NAME=value entries each ending in NUL, then a NUL.
LPSTR GetEnvironmentStringsA();
BOOL FreeEnvironmentStringsA(LPSTR block);

constexpr int CSIDL_COMMON_APPDATA = 0x23;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// CSIDL_COMMON_APPDATA is the system-wide XDG data folder: the first absolute entry of
// XDG_DATA_DIRS, else /usr/local/share. `path` holds MAX_PATH characters.
HRESULT SHGetFolderPathA(void* window, int csidl, HANDLE token, DWORD flags, LPSTR path);

// The mount point of the file system that holds the path (which need not exist; its nearest
// existing ancestor decides).
BOOL GetVolumePathNameA(LPCSTR file_name, LPSTR volume_path_name, DWORD buffer_length);

struct ULARGE_INTEGER {
  ULONGLONG QuadPart;
};

// statvfs of a directory: the bytes free to this user, the size, and all bytes free.
BOOL GetDiskFreeSpaceExA(LPCSTR directory_name, ULARGE_INTEGER* free_bytes_available_to_caller,
                         ULARGE_INTEGER* total_number_of_bytes,
                         ULARGE_INTEGER* total_number_of_free_bytes);

constexpr DWORD ERROR_DIRECTORY = 267;

}  // namespace platform
