#include "monitor/connect_attempt.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = monitor::ConnectAttempt::Clock;

TEST(ConnectAttemptTest, TickStartsOnlyWhenNothingFreshIsInFlight) {
  const Clock::time_point t0 = Clock::now();
  monitor::ConnectAttempt attempt;
  EXPECT_TRUE(attempt.ShouldStart(t0));
  attempt.Started(t0);
  // A subscription slower than one tick is left to finish.
  for (auto later : {1s, 2s, 9s}) EXPECT_FALSE(attempt.ShouldStart(t0 + later)) << later.count();
  // Older than the subscription's own time-out: abandoned.
  EXPECT_TRUE(attempt.ShouldStart(t0 + 10s));
  attempt.Started(t0 + 10s);
  EXPECT_FALSE(attempt.ShouldStart(t0 + 11s));
  attempt.Finished();
  EXPECT_FALSE(attempt.InFlight());
  EXPECT_TRUE(attempt.ShouldStart(t0 + 11s));
}

}  // namespace
