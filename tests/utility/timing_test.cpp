/*
 * Checks that a scoped timer prints its label and a number at most once, by Stop or by its
 * destructor, and that Sleep blocks long enough.
 */
#include "utility/timing.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(ScopedTimer, ThresholdZeroPrintsOnce) {
  testing::internal::CaptureStdout();
  {
    utility::ScopedTimer timer("load store", 0);
    timer.Stop();
    timer.Stop();
  }  // the destructor prints nothing more either
  const std::string out = testing::internal::GetCapturedStdout();
  // regex_match has to cover the whole output, so a second printed line would fail.
  EXPECT_TRUE(std::regex_match(out, std::regex("load store [0-9]+\n"))) << out;
}

TEST(ScopedTimer, BelowThresholdPrintsNothing) {
  testing::internal::CaptureStdout();
  {
    // No real elapsed time reaches this threshold, so both Stop and the destructor stay silent.
    utility::ScopedTimer timer("never", UINT64_MAX);
    timer.Stop();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ScopedTimer, DestructorPrintsWhenStillActive) {
  testing::internal::CaptureStdout();
  { utility::ScopedTimer timer("block", 0); }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex("block [0-9]+\n"))) << out;
}

TEST(Sleep, BlocksAtLeastThatLong) {
  const auto start = std::chrono::steady_clock::now();
  utility::Sleep(5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

}  // namespace
