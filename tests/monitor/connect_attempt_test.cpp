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

// Only an attempt in flight awaits a subscription; a new attempt or its end clears that.
TEST(ConnectAttemptTest, SubscribingBelongsToTheAttemptInFlight) {
  const Clock::time_point t0 = Clock::now();
  monitor::ConnectAttempt attempt;
  attempt.Subscribing();
  EXPECT_FALSE(attempt.IsSubscribing());
  attempt.Started(t0);
  EXPECT_FALSE(attempt.IsSubscribing());
  attempt.Subscribing();
  EXPECT_TRUE(attempt.IsSubscribing());
  attempt.Started(t0 + 10s);
  EXPECT_FALSE(attempt.IsSubscribing());
  attempt.Subscribing();
  attempt.Finished();
  EXPECT_FALSE(attempt.IsSubscribing());
  EXPECT_FALSE(attempt.InFlight());
}

}  // namespace
