/*
 * Pins down the rules of the log ring: a line equal to one still held is refused, and a new line
 * in a full ring pushes out the oldest. Only the lines held count for the comparison, so an
 * evicted line can come back.
 */
#include "monitor/log_ring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quarvex::LOGMESSAGE;
using quarvex::Severity;

LOGMESSAGE Line(uint64_t n, Severity severity = Severity::Info) { return LOGMESSAGE{n, severity, "line " + std::to_string(n)}; }

TEST(LogRingTest, EquallinesAreStoredOnce) {
  auto ring = monitor::MakeLogRing();
  EXPECT_EQ(ring.capacity(), 1000u);
  EXPECT_TRUE(monitor::AddToLogRing(ring, Line(1)));
  EXPECT_FALSE(monitor::AddToLogRing(ring, Line(1)));  // live event, then again in the subscription
  // Lines that differ in any one field are distinct.
  EXPECT_TRUE(monitor::AddToLogRing(ring, Line(1, Severity::Error)));
  EXPECT_TRUE(monitor::AddToLogRing(ring, LOGMESSAGE{2, Severity::Info, "line 1"}));
  EXPECT_TRUE(monitor::AddToLogRing(ring, LOGMESSAGE{1, Severity::Info, "line 1 "}));
  // The first line and its three variants; the refused repeat took no place.
  EXPECT_EQ(ring.size(), 4u);
}

TEST(LogRingTest, TheThousandAndFirstLineEvictsTheOldest) {
  auto ring = monitor::MakeLogRing();
  for (uint64_t n = 1; n <= 1000; ++n) ASSERT_TRUE(monitor::AddToLogRing(ring, Line(n)));
  EXPECT_EQ(ring.front(), Line(1));
  EXPECT_TRUE(monitor::AddToLogRing(ring, Line(1001)));
  EXPECT_EQ(ring.size(), 1000u);
  EXPECT_EQ(ring.front(), Line(2));
  EXPECT_EQ(ring.back(), Line(1001));
  // Still held: dropped. Evicted: stored again, as new.
  EXPECT_FALSE(monitor::AddToLogRing(ring, Line(500)));
  EXPECT_TRUE(monitor::AddToLogRing(ring, Line(1)));
  EXPECT_EQ(ring.front(), Line(3));
  EXPECT_EQ(ring.back(), Line(1));
}

}  // namespace
