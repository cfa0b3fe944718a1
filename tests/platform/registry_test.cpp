/*
 * Checks Windows registry calls that keep the Run key's values as autostart .desktop files in the
 * user's configuration folder. A value's name becomes the file name and its data the Exec line, so
 * tests can look at a value both through the calls and in the file. The fixture points the
 * configuration folder at a fresh temporary one, and its helpers each run a whole sequence from
 * opening the key to closing it. The last tests block the folder to see which Win32 error comes
 * back.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace platform;

constexpr const char* kName = "quarvexservermonitor";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every case gets its own configuration folder through XDG_CONFIG_HOME.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "registry-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable data. The
    // config folder below is not made here, since creating the Run key has to do that.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (top_ / "config").c_str(), 1);
  }
  void TearDown() override {
    // A test may leave a folder without write permission, and an ordinary user could then not
    // delete what is inside, so the owner's rights are put back first.
    for (const auto& entry : fs::recursive_directory_iterator(top_)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(top_);
  }

  // Maps a value name to its file, by default config/autostart/quarvexservermonitor.desktop under
  // the temporary folder.
  fs::path Entry(const char* name = kName) const { return top_ / "config" / "autostart" / (std::string(name) + ".desktop"); }

  // Writes as the monitor does: create the Run key, set the value, close.
  LSTATUS Write(const std::string& data, const char* name = kName) {
    HKEY key = nullptr;
    // Creating a key that already exists just opens it, so first and later writes take the same
    // path.
    LSTATUS result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    // The length of REG_SZ data counts the terminating null, hence the + 1.
    result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>(data.size() + 1));
    // Closed before the result is returned, so a refused value does not leave the key open.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return result;
  }

  // Reads as the monitor does: a REG_SZ into a 512-byte buffer.
  LSTATUS Read(std::string& data, const char* name = kName, DWORD flags = RRF_RT_REG_SZ) {
    char buffer[512];
    // Goes in as the buffer's capacity and comes out as the bytes stored, terminating null
    // included. On failure the caller's string is left as it was.
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    const LSTATUS result = RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, name, flags, &type, buffer, &size);
    if (result == ERROR_SUCCESS) {
      EXPECT_EQ(type, REG_SZ);
      EXPECT_EQ(size, std::strlen(buffer) + 1);
      data = buffer;
    }
    return result;
  }

  // Opens the key instead of creating it, and returns the first error of the open or the delete.
  // Deleting needs a handle with KEY_SET_VALUE, the default here.
  LSTATUS Delete(const char* name = kName, REGSAM access = KEY_SET_VALUE) {
    HKEY key = nullptr;
    LSTATUS result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, access, &key);
    if (result != ERROR_SUCCESS) return result;
    result = RegDeleteValueA(key, name);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return result;
  }

  fs::path top_;
};

TEST_F(RegistryTest, WriteReadDeleteRoundTrips) {
  // Spaces, characters special in an Exec line (backslash, backtick, dollar, percent), non-ASCII
  // letters and a second argument must all come back byte for byte. Each write replaces the value
  // before it.
  const char* paths[] = {"\"/usr/bin/quarvexservermonitor\"", "\"/opt/My Apps/monitor\"", "\"/a\\b`$c%d\"",
                         "\"/é/中/monitor\"", "\"/p\" \"--x\""};
  for (const char* data : paths) {
    std::string read;
    ASSERT_EQ(Write(data), ERROR_SUCCESS) << data;
    EXPECT_EQ(Read(read), ERROR_SUCCESS) << data;
    EXPECT_EQ(read, data);
  }
  EXPECT_EQ(Delete(), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(Entry()));
  std::string read;
  EXPECT_EQ(Read(read), ERROR_FILE_NOT_FOUND);
  // Deleting a value that is already gone is an error, not a silent success.
  EXPECT_EQ(Delete(), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EntryIsAnAutostartFile) {
  ASSERT_EQ(Write("\"/opt/a b/monitor$1\""), ERROR_SUCCESS);
  // Two layers of escaping meet here: quoting in Exec turns $ into \$, and the desktop file's
  // string rules double that backslash, so the file holds two backslashes before the $.
  EXPECT_EQ(ReadText(Entry()),
            "[Desktop Entry]\nType=Application\nName=quarvexservermonitor\nExec=\"/opt/a b/monitor\\\\$1\"\n");
  // The permission bits are compared as a whole, so an extra bit fails as well as a missing one.
  // Together they make 0644.
  EXPECT_EQ(fs::status(Entry()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // Only the entry: the temporary file it was written through is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(Entry().parent_path()), fs::directory_iterator()), 1);
  // Each value name has its own file, so the first write must not have made this one.
  EXPECT_TRUE(fs::exists(Entry("zephrolaneservermonitor")) == false);
  ASSERT_EQ(Write("\"/z\"", "zephrolaneservermonitor"), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(Entry("zephrolaneservermonitor")));
}

// Undoes the variable set by SetUp and moves HOME into the temporary folder, so the fallback can
// be seen without touching the user's real configuration.
TEST_F(RegistryTest, DefaultFolderIsUnderHome) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", (top_ / "home").c_str(), 1);
  ASSERT_EQ(Write("\"/x\""), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(top_ / "home" / ".config" / "autostart" / "quarvexservermonitor.desktop"));
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // ignored, as the convention says
  std::string read;
  // Finding the value written above shows that the lookup still went to .config under HOME.
  EXPECT_EQ(Read(read), ERROR_SUCCESS);
  EXPECT_EQ(read, "\"/x\"");
}

TEST_F(RegistryTest, ReadResultsTable) {
  // The cases put their files in place directly, not through the registry calls, so the folder has
  // to exist first.
  fs::create_directories(Entry().parent_path());
  // Two quotes, a slash and 600 letters make 603 characters, 604 bytes with the null, which is
  // more than the 512 that Read offers.
  const std::string long_path = "\"/" + std::string(600, 'p') + "\"";
  // Where data is null, only the result is checked. An unquoted Exec comes back quoted and without
  // its field code, so /usr/bin/m %U reads as "/usr/bin/m" in quotes. Hidden=true makes the value
  // count as missing, while an absent Exec line or an unclosed quote is invalid data.
  struct Case {
    const char* what;
    const char* file_text;  // null: no file
    DWORD flags;
    LSTATUS result;
    const char* data;
  } cases[] = {
      {"absent", nullptr, RRF_RT_REG_SZ, ERROR_FILE_NOT_FOUND, nullptr},
      {"plain path", "[Desktop Entry]\nExec=/usr/bin/m %U\n", RRF_RT_REG_SZ, ERROR_SUCCESS, "\"/usr/bin/m\""},
      {"any type", "[Desktop Entry]\nExec=/m\n", RRF_RT_ANY, ERROR_SUCCESS, "\"/m\""},
      {"no string type", "[Desktop Entry]\nExec=/m\n", 0x8 /* REG_DWORD only */, ERROR_UNSUPPORTED_TYPE, nullptr},
      {"hidden", "[Desktop Entry]\nExec=/m\nHidden=true\n", RRF_RT_REG_SZ, ERROR_FILE_NOT_FOUND, nullptr},
      {"no exec", "[Desktop Entry]\nName=m\n", RRF_RT_REG_SZ, ERROR_INVALID_DATA, nullptr},
      {"broken exec", "[Desktop Entry]\nExec=\"/m\n", RRF_RT_REG_SZ, ERROR_INVALID_DATA, nullptr},
      {"too long", nullptr, RRF_RT_REG_SZ, ERROR_MORE_DATA, nullptr},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file; removing one that does not exist is no error.
    fs::remove(Entry());
    if (c.file_text != nullptr) std::ofstream(Entry()) << c.file_text;
    // This case and "absent" both have a null file_text, so the name alone tells them apart and
    // must match the table.
    if (std::string(c.what) == "too long") {
      ASSERT_EQ(Write(long_path), ERROR_SUCCESS);
    }
    std::string read;
    EXPECT_EQ(Read(read, kName, c.flags), c.result) << c.what;
    if (c.data != nullptr) {
      EXPECT_EQ(read, c.data) << c.what;
    }
  }
}

TEST_F(RegistryTest, SizeQueriesAndSmallBuffers) {
  ASSERT_EQ(Write("\"/abc\""), ERROR_SUCCESS);
  DWORD size = 0;
  // A null buffer asks for the size alone: the quoted /abc has 6 characters, 7 bytes with the
  // null.
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  char buffer[8] = "XXXXXXX";
  // One byte too few: the call fails but still reports the 7 bytes needed, so a caller can retry
  // with exactly that size.
  size = 6;
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, nullptr, buffer, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  size = 7;
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, nullptr, buffer, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "\"/abc\"");
  // Without a size the call cannot know how much the buffer holds, so it refuses.
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, OtherKeysDoNotExist) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Creating an unknown key is denied, whereas opening it reports that it is missing.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  std::string read;
  char buffer[16];
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", kName, RRF_RT_REG_SZ, nullptr, buffer, &size),
            ERROR_FILE_NOT_FOUND);
  // A null subkey means the root key itself, which has no such value.
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, nullptr, kName, RRF_RT_REG_SZ, nullptr, buffer, &size),
            ERROR_FILE_NOT_FOUND);
  // The Run key is found whatever the case of its name; keys below it do not exist.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion\\run", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  HKEY below = nullptr;
  EXPECT_EQ(RegOpenKeyExA(key, "Sub", 0, KEY_READ, &below), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, NamesAndDataThatCannotBeStored) {
  // A name becomes part of a file name, so an empty one, a slash, a leading dot or a space is
  // refused on writing. Reading such a name just reports a missing value.
  const char* names[] = {"", "../escape", "a/b", ".hidden", "sp ace"};
  for (const char* name : names) {
    EXPECT_EQ(Write("\"/x\"", name), ERROR_INVALID_PARAMETER) << name;
    std::string read;
    EXPECT_EQ(Read(read, name), ERROR_FILE_NOT_FOUND) << name;
  }
  EXPECT_FALSE(fs::exists(top_ / "escape.desktop"));
  // Data must be a well-formed command: not empty, quotes closed, no control characters. A refused
  // write leaves no entry behind.
  const char* data[] = {"", "\"/unbalanced", "\"/control\x01\""};
  for (const char* d : data) EXPECT_EQ(Write(d), ERROR_INVALID_PARAMETER) << d;
  EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(RegistryTest, HandleRightsAreChecked) {
  HKEY key = nullptr;
  // What a handle may do is settled when it is opened: this one can neither set nor delete,
  // although the user may write the folder.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  // sizeof counts the literal's null as well, giving the 5 bytes that REG_SZ data needs here.
  const BYTE data[] = "\"/x\"";
  EXPECT_EQ(RegSetValueExA(key, kName, 0, REG_SZ, data, sizeof data), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key, kName), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  // The handle now has the right to write, so this refusal comes from the type alone; the same
  // bytes are accepted next as REG_SZ.
  EXPECT_EQ(RegSetValueExA(key, kName, 0, 4 /* REG_DWORD */, data, sizeof data), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(RegSetValueExA(key, kName, 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  std::string read;
  EXPECT_EQ(Read(read), ERROR_SUCCESS);
  EXPECT_EQ(read, "\"/x\"");
}

// Runs `body` where the autostart folder cannot be written: as an unprivileged user when the
// test runs as root (root writes anywhere), else behind a read-only folder. Returns the
// body's result packed as its exit status.
int RunWithoutWriteAccess(const fs::path& folder, int (*body)()) {
  fs::create_directories(folder);
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
  // mkdtemp made the top folder private to its owner. Both parents are opened to 0755 so that
  // another user can reach the autostart folder, which itself gets 0555: readable, but closed to
  // new files.
  fs::permissions(folder.parent_path().parent_path(), open);
  fs::permissions(folder.parent_path(), open);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Permission bits bind an ordinary user, so the body can run in this process.
  if (::geteuid() != 0) return body();
  // A process that gives up root this way cannot take it back, so that happens in a child and the
  // parent stays able to clean up.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group changes first, since the process loses the right to change it once it is no longer
    // root. 99 marks a failed change and 98 a child that did not exit normally; the body's own
    // results must stay clear of both.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// Bit per failed expectation, so that the parent can name it.
int UnwritableBody() {
  // Expectations are gathered as bits because a gtest failure recorded in a child process would
  // not reach the parent. Bit 1 is creating the key, 2 opening it for writing and 4 reading, so a
  // result of 5 means that creating and reading both went wrong.
  int failures = 0;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_ACCESS_DENIED) {
    failures |= 1;
  }
  // Missing write access must show when the key is opened, before a value is set.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_ACCESS_DENIED) failures |= 2;
  // Reading still works.
  char buffer[64];
  DWORD size = sizeof buffer;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kRunKeyPath, kName, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS ||
      std::string(buffer) != "\"/kept\"") {
    failures |= 4;
  }
  return failures;
}

TEST_F(RegistryTest, UnwritableFolderIsAccessDenied) {
  // Has to be written while the folder is still writable. Reading it again at the end shows that
  // the refused attempts left it unchanged.
  ASSERT_EQ(Write("\"/kept\""), ERROR_SUCCESS);
  EXPECT_EQ(RunWithoutWriteAccess(Entry().parent_path(), UnwritableBody), 0);
  std::string read;
  EXPECT_EQ(Read(read), ERROR_SUCCESS);
  EXPECT_EQ(read, "\"/kept\"");
}

TEST_F(RegistryTest, FolderBlockedByAFileIsAccessDenied) {
  fs::create_directories(top_ / "config");
  // A regular file at the folder's path stops the folder from being made, even for root, so this
  // needs no change of permissions.
  std::ofstream(top_ / "config" / "autostart") << "not a folder";
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  std::string read;
  // Reading has to fail here, but the exact error is left open.
  EXPECT_NE(Read(read), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreateReportsDisposition) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // The folder stands for the key: the first call makes it and reports a new key, the second finds
  // it and reports an existing one.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(fs::is_directory(Entry().parent_path()));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

}  // namespace
