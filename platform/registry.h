#pragma once
// The registry calls of the log-on start value, shaped as their Windows namesakes, kept as
// XDG autostart entries. Only one key exists: HKEY_LOCAL_MACHINE's
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" (compared without regard to case).
//
// | registry                     | here                                                      |
// |------------------------------|-----------------------------------------------------------|
// | the Run key                  | the folder $XDG_CONFIG_HOME/autostart (default ~/.config) |
// | its value <name> (REG_SZ)    | the file <name>.desktop in that folder                    |
// | the value's data             | the file's Exec line                                      |
// | read / write / delete value  | read / atomically replace / remove the file               |
//
// The data is a Windows command line of quoted arguments ("C:\prog.exe" or "/usr/bin/prog"):
// each argument is quoted and escaped for the Exec line, and reading quotes each argument of
// the Exec line again. Value names are restricted to the characters of a desktop file name
// (letters, digits, '-', '_', '.', not starting with '.'), so a name never leaves the folder.
// An entry marked Hidden=true reads as absent, as the autostart convention treats it.
//
// Results are the Windows error numbers: ERROR_SUCCESS; ERROR_FILE_NOT_FOUND for another key
// or a missing value; ERROR_ACCESS_DENIED for a folder that cannot be written or a handle
// without the right; ERROR_MORE_DATA when the data does not fit (*data_size then holds the
// size needed); ERROR_UNSUPPORTED_TYPE for a type other than REG_SZ; ERROR_INVALID_PARAMETER
// for a bad name or data; ERROR_INVALID_DATA for an entry that has no usable Exec line.

#include "platform/types.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;
using BYTE = uint8_t;
using LPDWORD = DWORD*;

extern const HKEY HKEY_LOCAL_MACHINE;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types and RegGetValueA's type restrictions.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;

// RegCreateKeyExA's options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Error numbers of the registry calls beyond those of platform/types.h.
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

// The Run key under HKEY_LOCAL_MACHINE, as the callers spell it.
constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
// `security_attributes` must be null; `disposition` may be null.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                        REGSAM desired, const void* security_attributes, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegGetValueA(HKEY key, LPCSTR sub_key, LPCSTR value_name, DWORD flags, LPDWORD type,
                     PVOID data, LPDWORD data_size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD data_size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR value_name);
LSTATUS RegCloseKey(HKEY key);

}  // namespace platform
