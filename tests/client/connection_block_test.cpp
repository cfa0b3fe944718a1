// The handle of a callback-style request: withdrawing the callback and asking whether it is
// still pending, from the holder's side and across threads.
#include "client/connection_block.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "client/pending_request.h"

namespace quarvex::client {
namespace {

using namespace std::chrono_literals;

// The smallest response type these tests need: it carries an Error and nothing else, so the
// callback rule can be exercised without a client or a table.
struct CODERESPONSE {
  explicit CODERESPONSE(const Error& error) : error(error) {}
  Error error;
};

// A holder may keep its handle longer than the request lives, so both functions must accept a
// handle that never had a block and one whose block is gone.
TEST(ConnectionBlockTest, EmptyOrExpiredHandleIsNotPendingAndCancelDoesNothing) {
  boost::weak_ptr<ConnectionBlock> empty;
  EXPECT_FALSE(IsCallbackPending(empty));
  CancelCallback(empty);

  boost::weak_ptr<ConnectionBlock> expired;
  {
    // This is the sole owner, and the handle is weak, so the block dies at the closing brace. The
    // handle reports pending inside the scope and not pending after it.
    auto block = boost::make_shared<ConnectionBlock>(true);
    expired = block;
    EXPECT_TRUE(IsCallbackPending(expired));
  }
  EXPECT_FALSE(IsCallbackPending(expired));
  CancelCallback(expired);
  EXPECT_TRUE(expired.expired());
}

TEST(ConnectionBlockTest, CancelClearsTheFlagOnceAndForAll) {
  auto block = boost::make_shared<ConnectionBlock>(true);
  boost::weak_ptr<ConnectionBlock> handle = block;
  CancelCallback(handle);
  EXPECT_FALSE(block->connected_);
  EXPECT_FALSE(IsCallbackPending(handle));
  CancelCallback(handle);
  EXPECT_FALSE(block->connected_);
}

// The connected flag is what limits a callback to one call. The first application clears it, so
// the second finds it false and calls stays at 1.
TEST(ConnectionBlockTest, RuleCallsOnceAndOnlyWhileConnected) {
  auto block = boost::make_shared<ConnectionBlock>(true);
  int calls = 0;
  std::function<void(std::chrono::nanoseconds, const CODERESPONSE&)> callback =
      [&](std::chrono::nanoseconds, const CODERESPONSE&) { ++calls; };
  const CODERESPONSE response(Error(0, ""));
  const auto start = std::chrono::steady_clock::now();
  ApplyCallbackRule(callback, block.get(), start, response);
  ApplyCallbackRule(callback, block.get(), start, response);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(block->connected_);

  auto withdrawn = boost::make_shared<ConnectionBlock>(true);
  boost::weak_ptr<ConnectionBlock> handle = withdrawn;
  // Withdrawn before the rule is applied: the shared counter must still read 1 afterwards, left
  // over from the first block.
  CancelCallback(handle);
  ApplyCallbackRule(callback, withdrawn.get(), start, response);
  EXPECT_EQ(calls, 1);
}

// The flag has to be cleared and the mutex released even when the callback exits by an exception,
// which itself must reach the caller.
TEST(ConnectionBlockTest, CallbackThatThrowsIsSpentAndLeavesTheBlockUnlocked) {
  auto block = boost::make_shared<ConnectionBlock>(true);
  boost::weak_ptr<ConnectionBlock> handle = block;
  std::function<void(std::chrono::nanoseconds, const CODERESPONSE&)> callback =
      [](std::chrono::nanoseconds, const CODERESPONSE&) { throw 42; };
  EXPECT_THROW(ApplyCallbackRule(callback, block.get(), std::chrono::steady_clock::now(), CODERESPONSE(Error(0, ""))),
               int);
  // Starts as true so that the final check passes only if the other thread really stored false.
  bool pending = true;
  std::thread([&] { pending = IsCallbackPending(handle); }).join();  // would hang if still locked
  EXPECT_FALSE(pending);
}

TEST(ConnectionBlockTest, CancelFromAnotherThreadWaitsForARunningCallback) {
  auto block = boost::make_shared<ConnectionBlock>(true);
  boost::weak_ptr<ConnectionBlock> handle = block;
  std::atomic<bool> cancelled{false};
  std::thread canceller;
  // Starts as true so that a callback that never ran would fail the test rather than pass it
  // unnoticed.
  bool cancelled_during_callback = true;
  std::function<void(std::chrono::nanoseconds, const CODERESPONSE&)> callback =
      [&](std::chrono::nanoseconds, const CODERESPONSE&) {
        canceller = std::thread([&] {
          CancelCallback(handle);
          cancelled = true;
        });
        // The canceller must be blocked on the block's mutex for as long as we run.
        std::this_thread::sleep_for(50ms);
        // Sampled as the callback's last step, while the rule still holds the block's mutex. A
        // cancel that did not wait would normally have set the flag during the 50 ms sleep.
        cancelled_during_callback = cancelled.load();
      };
  ApplyCallbackRule(callback, block.get(), std::chrono::steady_clock::now(), CODERESPONSE(Error(0, "")));
  // The join must come after the rule has returned. Inside the callback it would deadlock, with
  // this thread waiting for the canceller and the canceller waiting for the block's mutex.
  canceller.join();
  EXPECT_FALSE(cancelled_during_callback);
  EXPECT_TRUE(cancelled.load());
  EXPECT_FALSE(block->connected_);
}

}  // namespace
}  // namespace quarvex::client
