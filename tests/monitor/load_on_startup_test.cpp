/*
 * Exercises switching the monitor's autostart on and off, and checks the outcome both through the
 * registry calls and in the desktop entry on disk. Each fixture test works in its own temporary
 * configuration folder. The remaining tests cover quoting of the program path and the warning text
 * for each result.
 */
#include "monitor/load_on_startup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config_home.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using monitor::LoadOnStartupResult;

class LoadOnStartupTest : public ::testing::Test {
 protected:
  // Built anew for each test before its body runs, so XDG_CONFIG_HOME already points at the
  // temporary folder when the first call is made.
  testsupport::ConfigHome top_;
};

TEST_F(LoadOnStartupTest, CheckingWritesTheQuotedProgramPathAndUncheckingDeletesIt) {
  const char* name = "quarvexservermonitor";
  EXPECT_FALSE(monitor::IsLoadOnStartup(name));
  EXPECT_EQ(monitor::SetLoadOnStartup(true, name), LoadOnStartupResult::Changed);
  EXPECT_TRUE(monitor::IsLoadOnStartup(name));
  char data[512];
  platform::DWORD size = sizeof data;
  ASSERT_EQ(platform::RegGetValueA(platform::HKEY_LOCAL_MACHINE, platform::kRunKeyPath, name,
                                   platform::RRF_RT_REG_SZ, nullptr, data, &size),
            platform::ERROR_SUCCESS);
  // The link names the running executable, here the test binary itself, so no fixed path is
  // expected.
  const std::string own = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(std::string(data), "\"" + own + "\"");
  std::ifstream entry(top_ / "autostart" / "quarvexservermonitor.desktop");
  std::stringstream text;
  text << entry.rdbuf();
  // The newlines on both sides make this match a whole Exec line, not a part of a longer one.
  EXPECT_NE(text.str().find("\nExec=\"" + own + "\"\n"), std::string::npos) << text.str();
  EXPECT_FALSE(monitor::IsLoadOnStartup("zephrolaneservermonitor"));

  EXPECT_EQ(monitor::SetLoadOnStartup(false, name), LoadOnStartupResult::Changed);
  EXPECT_FALSE(monitor::IsLoadOnStartup(name));
  // With the entry already gone, a second uncheck is no error and reports that nothing changed.
  EXPECT_EQ(monitor::SetLoadOnStartup(false, name), LoadOnStartupResult::Unchanged);
}

TEST_F(LoadOnStartupTest, FolderThatCannotBeMadeIsReported) {
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // next call needs a folder of that name.
  std::ofstream(top_ / "autostart") << "a file in the folder's place";
  EXPECT_EQ(monitor::SetLoadOnStartup(true, "quarvexservermonitor"), LoadOnStartupResult::CreateKeyFailed);
  EXPECT_FALSE(monitor::IsLoadOnStartup("quarvexservermonitor"));
  EXPECT_EQ(monitor::SetLoadOnStartup(false, "quarvexservermonitor"), LoadOnStartupResult::Unchanged);
}

// The path is put between double quotes as it is: blanks and backslashes pass through unescaped. A
// double quote inside would end the quoted part early, as in /tmp/x"y, so such a path gives no
// value.
TEST(RunValueTest, APathTheCommandLineCannotHoldIsRefused) {
  const struct {
    const char* path;
    const char* value;  // null: refused
  } cases[] = {
      {"/opt/quarvex/quarvexservermonitor", "\"/opt/quarvex/quarvexservermonitor\""},
      {"/home/a b/monitor", "\"/home/a b/monitor\""},
      {"/home/a\\b/monitor", "\"/home/a\\b/monitor\""},
      {"/tmp/x\" /tmp/evil \"y", nullptr},  // would start /tmp/evil's neighbour with other arguments
      {"/tmp/x\"y", nullptr},
      {"/tmp/\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto value = monitor::RunValueFor(c.path);
    if (c.value == nullptr) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.value);
    }
  }
}

// Only the two failures have a text; null means there is nothing to warn about.
TEST_F(LoadOnStartupTest, WarningTexts) {
  EXPECT_STREQ(monitor::LoadOnStartupWarning(LoadOnStartupResult::CreateKeyFailed), "Failed to create registry key");
  EXPECT_STREQ(monitor::LoadOnStartupWarning(LoadOnStartupResult::SetValueFailed), "Failed to set registry key");
  EXPECT_EQ(monitor::LoadOnStartupWarning(LoadOnStartupResult::Changed), nullptr);
  EXPECT_EQ(monitor::LoadOnStartupWarning(LoadOnStartupResult::Unchanged), nullptr);
}

}  // namespace
