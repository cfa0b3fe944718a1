// The log-on start value through the registry calls and the autostart entry that keeps it. The
// first byte chooses:
//
// | byte 0 | the rest of the input                                                            |
// |--------|----------------------------------------------------------------------------------|
// | even   | the value's data, written as REG_SZ (with its terminating null when bit 1 is     |
// |        | set), then read back, then deleted when bit 2 is set                             |
// | odd    | the entry file's text, as another program may have left it: read as the value,   |
// |        | written back and read again; and its text through the entry's own parsers        |
//
// A value that could be written reads back as the same arguments, each quoted, and is gone once
// deleted; one that reads back can be written again unchanged, or is refused as a bad parameter;
// no read reports a size it did not fill; quoting and escaping undo exactly. The entries live in a private folder
// (XDG_CONFIG_HOME, in /dev/shm where it exists, since every write is synced).
// Seeds: the monitor's own quoted path, paths with blanks, percent signs, quotes and escapes,
// a value over 512 bytes, bad UTF-8, one with its own terminating null; entry files with field
// codes, escapes, a hidden entry, other groups, a missing Exec line, unbalanced quotes, a null
// and a control character inside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/desktop_entry.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

constexpr const char* kName = "quarvexservermonitor";

// The private configuration folder of this process, removed at exit.
class Folder {
 public:
  Folder() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "autostart-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    top_ = pattern;
    ::setenv("XDG_CONFIG_HOME", top_.c_str(), 1);
    fs::create_directories(top_ / "autostart");
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  fs::path Entry() const { return top_ / "autostart" / (std::string(kName) + ".desktop"); }

 private:
  fs::path top_;
};

LSTATUS Write(std::string_view data, bool with_null) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    std::abort();
  }
  std::string bytes(data);
  if (with_null) bytes.push_back('\0');
  const LSTATUS result = RegSetValueExA(key, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                                        static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return result;
}

// The monitor's read (a 512-byte buffer), then a second with the size the first asked for.
LSTATUS Read(std::string& value) {
  char buffer[512];
  DWORD size = sizeof buffer;
  DWORD type = REG_NONE;
  LSTATUS result = RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, &type, buffer, &size);
  std::vector<char> larger;
  char* data = buffer;
  if (result == ERROR_MORE_DATA) {
    if (size <= sizeof buffer) std::abort();
    larger.resize(size);
    data = larger.data();
    result = RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, &type, data, &size);
  }
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_SZ || size == 0 || data[size - 1] != '\0') std::abort();
  // As in the registry, the data may hold a null of its own (an entry file can); the writer
  // refuses such data, so it is not written back.
  value.assign(data, size - 1);
  return result;
}

// The monitor's unchecking: open the key to set values, delete the value.
void Delete() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) std::abort();
  if (RegDeleteValueA(key, kName) != ERROR_SUCCESS) std::abort();
  RegCloseKey(key);
}

void RoundTripWrittenValue(std::string_view data, bool with_null, bool then_delete) {
  if (Write(data, with_null) != ERROR_SUCCESS) return;
  std::string value;
  if (Read(value) != ERROR_SUCCESS) std::abort();
  // The data's own terminating null, if it has one, is no part of the text.
  if (!with_null && !data.empty() && data.back() == '\0') data.remove_suffix(1);
  if (SplitCommandLine(value) != SplitCommandLine(data)) std::abort();
  if (JoinCommandLine(*SplitCommandLine(value)) != value) std::abort();
  if (!then_delete) return;
  Delete();
  if (Read(value) != ERROR_FILE_NOT_FOUND) std::abort();
}

void ReadLeftEntry(const Folder& folder, std::string_view text) {
  std::ofstream(folder.Entry(), std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  std::string value;
  const LSTATUS result = Read(value);
  if (result == ERROR_SUCCESS) {
    if (!SplitCommandLine(value)) std::abort();
    const LSTATUS again = Write(value, true);
    if (again == ERROR_SUCCESS) {
      std::string reread;
      if (Read(reread) != ERROR_SUCCESS || reread != value) std::abort();
    } else if (again != ERROR_INVALID_PARAMETER) {
      std::abort();
    }
  } else if (result != ERROR_FILE_NOT_FOUND && result != ERROR_INVALID_DATA) {
    std::abort();
  }

  // The parsers by themselves.
  const auto unescaped = UnescapeString(text);
  if (UnescapeString(EscapeString(text)) != std::string(text)) std::abort();
  if (unescaped && UnescapeString(EscapeString(*unescaped)) != unescaped) std::abort();
  static_cast<void>(ParseDesktopEntry(text));
  if (const auto arguments = UnquoteExec(text)) {
    const auto quoted = QuoteExec(*arguments);
    if (quoted && UnquoteExec(*quoted) != arguments) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folder folder;
  if (size < 1) return 0;
  std::error_code ignored;
  fs::remove(folder.Entry(), ignored);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    RoundTripWrittenValue(rest, (data[0] & 2) != 0, (data[0] & 4) != 0);
  } else {
    ReadLeftEntry(folder, rest);
  }
  return 0;
}
