/*
 * Pins down that log messages are equal only when time, severity and text all match, with text
 * compared by length and bytes.
 */
#include "client/log_message.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvex {
namespace {

TEST(LogMessage, EqualWhenTimeSeverityAndTextAreEqual) {
  const LOGMESSAGE a{1700000000, Severity::Warning, "disk full"};
  LOGMESSAGE b;
  b.time = 1700000000;
  // The number 3 must be the same value as Severity::Warning.
  b.severity = Severity{3};
  // Built at run time, so equality cannot rest on a shared literal.
  b.message = std::string("disk ") + "full";
  EXPECT_TRUE(a == b);

  // Each row changes exactly one member of `a`.
  const struct {
    const char* what;
    LOGMESSAGE other;
  } differ[] = {
      {"time", {1700000001, Severity::Warning, "disk full"}},
      {"severity", {1700000000, Severity::Error, "disk full"}},
      {"text", {1700000000, Severity::Warning, "disk ful"}},
      {"case", {1700000000, Severity::Warning, "Disk full"}},
  };
  for (const auto& d : differ) EXPECT_FALSE(a == d.other) << d.what;
}

TEST(LogMessage, TextsWithEmbeddedZerosCompareByLengthAndBytes) {
  const LOGMESSAGE a{1, Severity::Info, std::string("a\0b", 3)};
  EXPECT_FALSE(a == (LOGMESSAGE{1, Severity::Info, std::string("a\0c", 3)}));
  EXPECT_FALSE(a == (LOGMESSAGE{1, Severity::Info, std::string("a")}));
  EXPECT_TRUE(a == (LOGMESSAGE{1, Severity::Info, std::string("a\0b", 3)}));
}

// Numbers are neither clamped nor merged: 200 and 201 stay distinct.
TEST(LogMessage, SeverityOutsideTheNamedRangeIsKept) {
  const LOGMESSAGE a{1, Severity{200}, "x"};
  EXPECT_EQ(static_cast<int>(a.severity), 200);
  EXPECT_FALSE(a == (LOGMESSAGE{1, Severity{201}, "x"}));
}

}  // namespace
}  // namespace quarvex
