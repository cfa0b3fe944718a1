/*
 * Tests the text helpers, mostly through one table. Each helper is wrapped as a function from
 * string to string, so booleans, byte vectors and lists of pieces can all be compared as text. UTC
 * formatting has a table of its own, and the narrow and wide conversions run under a locale set
 * for each test.
 */
#include "utility/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for two hex digits and the terminating zero; a byte never needs more.
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string out;
  // The brackets make boundaries visible: an empty list gives an empty string, while one empty
  // piece would give [].
  for (const auto& p : pieces) out += "[" + p + "]";
  return out;
}

using Helper = std::function<std::string(const std::string&)>;

const Helper kToBool = [](const std::string& s) { return utility::ToString(utility::ToBool(s)); };
const Helper kIsNumber = [](const std::string& s) { return utility::ToString(utility::IsNumber(s)); };
const Helper kHexToBytes = [](const std::string& s) { return Hex(utility::HexToBytes(s)); };
const Helper kUrlEncode = [](const std::string& s) { return utility::UrlEncode(s); };
const Helper kXmlEscape = [](const std::string& s) { return utility::XmlEscape(s); };
const Helper kSplitComma = [](const std::string& s) { return Joined(utility::Split(s, ',')); };
// The second argument is a set of separators, not a sequence: a comma, a semicolon or a space each
// splits on its own.
const Helper kSplitAny = [](const std::string& s) { return Joined(utility::Split(s, ",; ")); };
const Helper kRemoveChars = [](const std::string& s) { return utility::RemoveChars(s, "-_ "); };

TEST(Text, Helpers) {
  // Edge rules fixed by this table: an empty string counts as a number, a leftover hex digit is
  // dropped (0aF gives 0a), decoding stops at the first bad pair (12g456 gives 12), Split drops
  // empty pieces, and UrlEncode escapes even - . _ and ~.
  const struct {
    const char* helper;
    const Helper& run;
    std::string in;
    std::string out;
  } cases[] = {
      {"ToBool", kToBool, "True", "true"},
      {"ToBool", kToBool, "t", "true"},
      {"ToBool", kToBool, "1", "true"},
      {"ToBool", kToBool, "yes", "false"},
      {"ToBool", kToBool, "", "false"},
      {"ToBool", kToBool, "0", "false"},
      {"IsNumber", kIsNumber, "", "true"},
      {"IsNumber", kIsNumber, "0123456789", "true"},
      {"IsNumber", kIsNumber, "12a", "false"},
      {"IsNumber", kIsNumber, "-1", "false"},
      {"IsNumber", kIsNumber, "\xb2", "false"},
      {"HexToBytes", kHexToBytes, "0aFf", "0aff"},
      {"HexToBytes", kHexToBytes, "0aF", "0a"},
      {"HexToBytes", kHexToBytes, "0x12", ""},
      {"HexToBytes", kHexToBytes, "12g456", "12"},
      {"HexToBytes", kHexToBytes, "", ""},
      {"HexToBytes", kHexToBytes, "a", ""},
      {"UrlEncode", kUrlEncode, "a b/c", "a%20b%2Fc"},
      {"UrlEncode", kUrlEncode, "-._~", "%2D%2E%5F%7E"},
      {"UrlEncode", kUrlEncode, "AZaz09", "AZaz09"},
      {"UrlEncode", kUrlEncode, "\xc3\xa9\x01", "%C3%A9%01"},
      {"UrlEncode", kUrlEncode, "", ""},
      {"XmlEscape", kXmlEscape, "a < b & c", "a &lt; b &amp; c"},
      {"XmlEscape", kXmlEscape, "it's", "it&apos;s"},
      {"XmlEscape", kXmlEscape, "&amp;", "&amp;amp;"},
      {"XmlEscape", kXmlEscape, "\"<>\"", "&quot;&lt;&gt;&quot;"},
      {"Split", kSplitComma, ",a,,b,", "[a][b]"},
      {"Split", kSplitComma, "", ""},
      {"Split", kSplitComma, ",,,", ""},
      {"Split", kSplitComma, "one", "[one]"},
      {"Split", kSplitAny, "a, b;c ;;d", "[a][b][c][d]"},
      {"RemoveChars", kRemoveChars, "a-b_c d", "abcd"},
      {"RemoveChars", kRemoveChars, "--", ""},
      {"RemoveChars", kRemoveChars, "plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(c.in), c.out) << c.helper << "(\"" << c.in << "\")";
  }
}

TEST(Text, ToStringIsAConstant) {
  EXPECT_EQ(utility::ToString(true), "true");
  EXPECT_EQ(utility::ToString(false), "false");
  // Equal addresses mean that both calls refer to one lasting string instead of building a new
  // one.
  EXPECT_EQ(&utility::ToString(true), &utility::ToString(true));
}

TEST(Text, ToUtcText) {
  const struct {
    // Counts units of 100 nanoseconds since 1970. 15 units are 1.5 microseconds and print as
    // .000001, so the remainder is cut off, not rounded.
    int64_t time;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {15, "1970-01-01T00:00:00.000001Z"},
      {17149792890123450, "2024-05-06T07:08:09.012345Z"},
      {9999999, "1970-01-01T00:00:00.999999Z"},
      {2534023007999999990, "9999-12-31T23:59:59.999999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utility::ToUtcText(c.time), c.text) << c.time;
}

// Switches the C locale's character handling for one test and back.
class CharacterLocale {
 public:
  // Passing null only asks for the current name. It is copied because a later setlocale call may
  // overwrite the returned text.
  explicit CharacterLocale(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
    EXPECT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
  }
  // Restoring here also covers a test that leaves early, so the locale does not leak into the next
  // one.
  ~CharacterLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }

 private:
  std::string old_;
};

TEST(Text, NarrowAndWideInUtf8) {
  CharacterLocale utf8("C.UTF-8");
  const std::string narrow = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";  // a é 中 😀
  const std::wstring wide = L"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(utility::ToWString(narrow), wide);
  EXPECT_EQ(utility::ToString8(wide), narrow);
  EXPECT_EQ(utility::ToString8(L""), "");
  EXPECT_EQ(utility::ToWString(""), L"");
  // A character with no encoding empties the result; a bad byte sequence ends the conversion.
  EXPECT_EQ(utility::ToString8(std::wstring(L"ab") + static_cast<wchar_t>(0xD800)), "");
  // The literal is written in two parts because c and d are hex digits and would otherwise join
  // the \xff escape.
  EXPECT_EQ(utility::ToWString("ab\xff" "cd"), L"ab");
  EXPECT_EQ(utility::ToWString("ab\xe4\xb8"), L"ab");  // cut inside a character
  // The explicit length keeps the zero byte and cd in the input; the conversion still ends at the
  // zero.
  EXPECT_EQ(utility::ToWString(std::string("ab\0cd", 5)), L"ab");
}

TEST(Text, NarrowAndWideInTheCLocale) {
  CharacterLocale c("C");
  EXPECT_EQ(utility::ToWString("plain"), L"plain");
  EXPECT_EQ(utility::ToString8(L"plain"), "plain");
}

}  // namespace
