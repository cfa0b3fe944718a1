/*
 * Checks the text formats behind a desktop entry, from the inside out: plain command lines, the
 * quoting of Exec arguments, the string escapes of the file format, and the whole entry. Exec
 * quoting and string escaping are separate layers, applied in that order when writing and undone
 * in reverse when reading. Input that a layer cannot represent or read gives nullopt, not a best
 * guess.
 */
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(DesktopEntryTest, CommandLineSplitAndJoin) {
  // Quotes only group: text right after a closing quote joins the same argument, so "/x y"z is
  // one. Backslashes are literal, which leaves no way to write a quote inside an argument, and
  // joining one fails.
  struct Case {
    const char* line;
    std::optional<Args> args;
  } cases[] = {
      {"\"/usr/bin/monitor\"", Args{"/usr/bin/monitor"}},
      {"\"C:\\Program Files\\Quarvex\\monitor.exe\"", Args{"C:\\Program Files\\Quarvex\\monitor.exe"}},
      {"  /a/b   \"c d\" e", Args{"/a/b", "c d", "e"}},
      {"\"/x y\"z", Args{"/x yz"}},
      {"\"/unbalanced", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
  EXPECT_EQ(platform::JoinCommandLine({"/a b", "c"}), "\"/a b\" \"c\"");
  EXPECT_EQ(platform::JoinCommandLine({"a\"b"}), std::nullopt);
}

TEST(DesktopEntryTest, ExecQuotingTable) {
  // Each row is checked in both directions. Inside the quotes, a double quote, backtick, dollar
  // sign and backslash each get a backslash, while a percent sign is doubled.
  struct Case {
    Args args;
    const char* exec;
  } cases[] = {
      {{"/usr/bin/monitor"}, "\"/usr/bin/monitor\""},
      {{"/opt/my app/monitor"}, "\"/opt/my app/monitor\""},
      {{"/a\"b"}, "\"/a\\\"b\""},
      {{"/a`b$c\\d"}, "\"/a\\`b\\$c\\\\d\""},
      {{"/100%/x"}, "\"/100%%/x\""},
      {{"/é/中"}, "\"/é/中\""},
      {{"/p", "--flag"}, "\"/p\" \"--flag\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::QuoteExec(c.args), c.exec) << c.exec;
    EXPECT_EQ(platform::UnquoteExec(c.exec), c.args) << c.exec;
  }
}

TEST(DesktopEntryTest, ExecRejectsWhatCannotBeWritten) {
  EXPECT_EQ(platform::QuoteExec({}), std::nullopt);
  EXPECT_EQ(platform::QuoteExec({"/a\x01"}), std::nullopt);
  EXPECT_EQ(platform::QuoteExec({"/a\x7f"}), std::nullopt);
  EXPECT_EQ(platform::QuoteExec({"/\xff\xfe"}), std::nullopt);      // not UTF-8
  EXPECT_EQ(platform::QuoteExec({"/\xc0\xaf"}), std::nullopt);      // overlong '/'
  EXPECT_EQ(platform::QuoteExec({"/\xed\xa0\x80"}), std::nullopt);  // surrogate
  // Unlike the control characters above, tab and newline pass, as the string escapes can write
  // them.
  EXPECT_NE(platform::QuoteExec({"/a\tb\nc"}), std::nullopt);
}

TEST(DesktopEntryTest, ExecReadsEntriesWrittenByOthers) {
  // A separate %U or %f is dropped, as if no file were given. With "%U" alone no argument is left,
  // so it fails like an empty line.
  struct Case {
    const char* exec;
    std::optional<Args> args;
  } cases[] = {
      {"/usr/bin/monitor %U", Args{"/usr/bin/monitor"}},
      {"monitor --x %f", Args{"monitor", "--x"}},
      {"\"/a b\" c", Args{"/a b", "c"}},
      {"/bin/x --p=50%%", Args{"/bin/x", "--p=50%"}},
      {"/bin/x --file=%f", std::nullopt},  // field code inside an argument
      {"/bin/x %c", std::nullopt},         // expands to the name, not nothing
      {"\"/unbalanced", std::nullopt},
      {"\"/a\\q\"", std::nullopt},  // not an escape of the Exec rules
      {"\"/a\"b", std::nullopt},
      {"/a\\b", std::nullopt},
      {"%U", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::UnquoteExec(c.exec), c.args) << c.exec;
}

TEST(DesktopEntryTest, StringEscapes) {
  // Only the leading space becomes \s; the one before c stays as it is.
  EXPECT_EQ(platform::EscapeString(" a\\b\n\t\r c"), "\\sa\\\\b\\n\\t\\r c");
  EXPECT_EQ(platform::UnescapeString("\\sa\\\\b\\n\\t\\r c"), " a\\b\n\t\r c");
  EXPECT_EQ(platform::UnescapeString("a\\"), std::nullopt);
  EXPECT_EQ(platform::UnescapeString("a\\x"), std::nullopt);
}

TEST(DesktopEntryTest, FormatThenParse) {
  // The path /opt/a\b shows both layers: Exec quoting makes its backslash two, and string escaping
  // makes those four in the file.
  const std::string exec = "\"/opt/a\\\\b\"";
  const std::string text = platform::FormatDesktopEntry("quarvexservermonitor", exec);
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=quarvexservermonitor\nExec=\"/opt/a\\\\\\\\b\"\n");
  const auto entry = platform::ParseDesktopEntry(text);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->exec, exec);
  EXPECT_FALSE(entry->hidden);
}

TEST(DesktopEntryTest, ParseGroupsCommentsAndHidden) {
  // Only the [Desktop Entry] group counts, and its first Exec wins over /second. Carriage returns
  // and spaces around the equals sign are dropped.
  const auto entry = platform::ParseDesktopEntry(
      "# comment\r\n[Other]\r\nExec=wrong\r\n[Desktop Entry]\r\nName=x\r\nExec = /right\r\nExec=/second\r\n"
      "Hidden=true\r\n[Desktop Action y]\r\nExec=/action\r\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->exec, "/right");
  EXPECT_TRUE(entry->hidden);
  EXPECT_FALSE(platform::ParseDesktopEntry("[Desktop Entry]\nName=x\n"));
  // \z is no string escape, so the whole entry is rejected.
  EXPECT_FALSE(platform::ParseDesktopEntry("[Desktop Entry]\nExec=/a\\z\n"));
  EXPECT_FALSE(platform::ParseDesktopEntry(""));
}

}  // namespace
