// The pending-request tables: hand-over of responses through the I/O context, time-outs,
// cancellation, and exactly-once completion, with and without a client mutex.
#include "client/pending_requests.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/stand_in_client/stand_in_client.h"

namespace quarvex::client {
namespace {

using namespace std::chrono_literals;
using testing::NAMESRESPONSE;
using testing::StandInClient;
using testing::TOKENRESPONSE;

// What one callback-style request saw.
struct Outcome {
  // Counted instead of flagged, so that a second completion of the same request is noticed. It
  // also separates "never called" from "succeeded", since code 0 stands for both.
  int calls = 0;
  uint16_t code = 0;
  std::string text;
  uint64_t token = 0;
  // Starts at a value that the checks on elapsed reject, so a callback that never ran cannot pass
  // for one that measured a time.
  std::chrono::nanoseconds elapsed{-1};
};

// Runs the context until `done` holds, for at most a few seconds.
bool RunUntil(boost::asio::io_context& io, const std::function<bool()>& done) {
  // A generous limit for slow machines. Reaching it makes RunUntil return false, which the callers
  // turn into a failed assertion instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A context that has run out of work is stopped, and later runs return at once. Restarting
    // clears that state so that handlers queued since then are executed.
    io.restart();
    // Runs one handler at most, so the condition is tested again before the next one. The 20 ms
    // bound the wait when nothing is ready yet.
    io.run_one_for(20ms);
  }
  return true;
}

// Runs its tests twice: with a null mutex, for a client used from one thread, and with a recursive
// mutex. The StandInClient owns the request tables; tests start requests through it and then play
// the server by calling Set, the clock by calling Timeout, or the connection by calling
// Disconnect.
class PendingRequestsTest : public ::testing::TestWithParam<bool> {
 protected:
  PendingRequestsTest()
      : mutex_(GetParam() ? boost::make_shared<std::recursive_mutex>() : nullptr),
        client_(boost::make_shared<StandInClient>(io_, mutex_)) {}

  // The callback keeps a reference to the outcome, so the outcome has to live until the request
  // has ended, whether by reply, time-out or cancellation.
  PendingRequests<TOKENRESPONSE, StandInClient>::Callback Record(Outcome& outcome) {
    return [&outcome](std::chrono::nanoseconds elapsed, const TOKENRESPONSE& response) {
      ++outcome.calls;
      outcome.code = response.error.code;
      outcome.text = response.error.text;
      outcome.token = response.token;
      outcome.elapsed = elapsed;
    };
  }

  // Declared first because members are destroyed in reverse order: the client and the timers of
  // its waiting requests must go while the context they use still exists.
  boost::asio::io_context io_;
  boost::shared_ptr<std::recursive_mutex> mutex_;
  boost::shared_ptr<StandInClient> client_;
};

// Turns the flag into a readable suffix, so a failure report shows whether the variant with or
// without the mutex broke.
INSTANTIATE_TEST_SUITE_P(Mutex, PendingRequestsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithMutex" : "WithoutMutex"; });

// ---- completion by response ----

TEST_P(PendingRequestsTest, ResponseCompletesOnlyWhenTheContextRuns) {
  auto future = client_->Request(client_->namesrequests_);
  // Sequence() gives the number of the latest request, so it has to be read before another request
  // is made.
  const uint16_t sequence = client_->Sequence();
  {
    const NAMESRESPONSE reply(std::vector<std::string>{"a", "b"});
    client_->namesrequests_.Set(sequence, reply);
  }  // the hand-over holds its own copy
  // Set merely queues the completion on the context. Until a handler runs, the future stays
  // unready and the entry still counts in Size().
  EXPECT_FALSE(future.is_ready());
  EXPECT_EQ(client_->namesrequests_.Size(), 1u);

  // poll() runs what is ready and never waits, so the request's own time-out, which is not due,
  // plays no part here.
  io_.poll();
  ASSERT_TRUE(future.is_ready());
  const NAMESRESPONSE response = future.get();
  EXPECT_EQ(response.error.code, 0);
  EXPECT_EQ(response.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(client_->namesrequests_.Size(), 0u);
  EXPECT_EQ(client_->Disconnects(), 0);
}

TEST_P(PendingRequestsTest, CallbackRunsOnceWithTheElapsedTime) {
  Outcome outcome;
  const auto before = std::chrono::steady_clock::now();
  const auto handle = client_->Request(client_->tokenrequests_, Record(outcome));
  const uint16_t sequence = client_->Sequence();
  EXPECT_TRUE(IsCallbackPending(handle));

  // The reply arrives 30 ms later; the elapsed time must cover that wait.
  boost::asio::steady_timer later(io_, 30ms);
  // Handing over the reply from inside a handler queues a second handler, which RunUntil picks up
  // in a later pass.
  later.async_wait([&](const boost::system::error_code&) {
    client_->tokenrequests_.Set(sequence, TOKENRESPONSE(uint64_t{77}));
  });
  ASSERT_TRUE(RunUntil(io_, [&] { return outcome.calls > 0; }));
  const auto total = std::chrono::steady_clock::now() - before;

  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.token, 77u);
  // The time is enclosed from both sides. The clock for the total starts before the request and
  // stops after the callback, so the measured time must lie between the 30 ms of the timer and
  // that total.
  EXPECT_GE(outcome.elapsed, 30ms);
  EXPECT_LE(outcome.elapsed, total);
  EXPECT_FALSE(IsCallbackPending(handle));
  // The handle is a weak pointer and the table entry owned the block. Once the entry is gone the
  // handle expires, although the test still holds it.
  EXPECT_TRUE(handle.expired());

  // A second reply with the same sequence finds no entry.
  client_->tokenrequests_.Set(sequence, TOKENRESPONSE(uint64_t{78}));
  // The earlier run may have ended with the context stopped; without a restart the poll would do
  // nothing and the check below would pass for the wrong reason.
  io_.restart();
  io_.poll();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.token, 77u);
}

TEST_P(PendingRequestsTest, ServerErrorCompletesLikeASuccess) {
  auto future = client_->Request(client_->tokenrequests_);
  // An error sent by the server is an ordinary reply: it completes the request with the server's
  // own code and text and leaves the connection alone, unlike a time-out.
  client_->tokenrequests_.Set(client_->Sequence(), TOKENRESPONSE(Error(1234, "no such recording")));
  io_.poll();
  const TOKENRESPONSE response = future.get();
  EXPECT_EQ(response.error.code, 1234);
  EXPECT_EQ(response.error.text, "no such recording");
  EXPECT_EQ(client_->Disconnects(), 0);
}

TEST_P(PendingRequestsTest, ResponseCompletesTheOldestEntryWithItsSequenceAndKeepsTheOrder) {
  auto& table = client_->tokenrequests_;
  std::vector<uint64_t> order;
  auto record = [&order](uint64_t id) {
    return [&order, id](std::chrono::nanoseconds, const TOKENRESPONSE& response) {
      // Packs request and result into one number: request 1 with code 0 gives 1000, request 4
      // cancelled with code 10 gives 4010.
      order.push_back(id * 1000 + response.error.code);
    };
  };
  // Sequences 5, 9, 5, 7: as after the 16-bit counter has wrapped.
  table.CreateWithCallback(5, record(1));
  // Create and CreateWithCallback take the sequence from the caller, which makes it possible to
  // have two entries with the same number.
  table.CreateWithCallback(9, record(2));
  table.CreateWithCallback(5, record(3));
  table.CreateWithCallback(7, record(4));

  // Requests 1 and 3 both wait for sequence 5. The reply goes to request 1, the older, and request
  // 3 stays in the table.
  table.Set(5, TOKENRESPONSE(uint64_t{1}));
  table.Set(42, TOKENRESPONSE(uint64_t{1}));  // never sent: dropped
  io_.poll();
  EXPECT_EQ(order, (std::vector<uint64_t>{1000}));
  EXPECT_EQ(table.Size(), 3u);

  // The rest keep their creation order: cancelling completes them newest first.
  table.CancelAll();
  EXPECT_EQ(order, (std::vector<uint64_t>{1000, 4010, 3010, 2010}));
}

TEST_P(PendingRequestsTest, ResponseReachesOnlyTheTableItWasHandedTo) {
  // Two tables of one response type, like the four stream-control tables.
  auto first = client_->Request(client_->tokenrequests_);
  const uint16_t sequence = client_->Sequence();
  // Uses the same number in the other table, so nothing but the table itself can tell the two
  // requests apart.
  auto second = client_->othertokenrequests_.Create(sequence);

  client_->othertokenrequests_.Set(sequence, TOKENRESPONSE(uint64_t{2}));
  io_.poll();
  EXPECT_FALSE(first.is_ready());
  ASSERT_TRUE(second.is_ready());
  EXPECT_EQ(second.get().token, 2u);
  EXPECT_EQ(client_->tokenrequests_.Size(), 1u);
}

TEST_P(PendingRequestsTest, CallbackMayIssueARequestOfTheSameKind) {
  auto& table = client_->tokenrequests_;
  boost::unique_future<TOKENRESPONSE> next;
  // The callback enters the table again while an entry of that table is being completed. The mutex
  // is recursive, so the same thread can lock it a second time.
  client_->Request(table, [&](std::chrono::nanoseconds, const TOKENRESPONSE&) {
    next = client_->Request(table);  // same thread, mutex held: must not block
  });
  table.Set(client_->Sequence(), TOKENRESPONSE(uint64_t{1}));
  io_.poll();
  // One entry is left: the answered one is gone and the one made in its callback has taken its
  // place.
  EXPECT_EQ(table.Size(), 1u);
  ASSERT_TRUE(next.valid());
  EXPECT_FALSE(next.is_ready());
}

TEST_P(PendingRequestsTest, DeliveryKeepsTheClientAliveUntilItHasRun) {
  Outcome outcome;
  client_->Request(client_->tokenrequests_, Record(outcome));
  // The queued hand-over holds a shared owner of the client. That is why dropping the test's
  // pointer does not destroy the client until the handler has run.
  client_->tokenrequests_.Set(client_->Sequence(), TOKENRESPONSE(uint64_t{5}));
  const boost::weak_ptr<StandInClient> weak = client_;
  client_.reset();
  EXPECT_FALSE(weak.expired());

  io_.poll();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.code, 0);  // delivered, not cancelled by the destruction
  EXPECT_TRUE(weak.expired());
}

TEST(PendingRequestsOwnerTest, SetOnAClientWithoutSharedOwnerThrowsAndQueuesNothing) {
  boost::asio::io_context io;
  StandInClient client(io, nullptr);
  // The hand-over needs a shared pointer to the client, and an object on the stack has none.
  EXPECT_THROW(client.tokenrequests_.Set(1, TOKENRESPONSE(uint64_t{1})), boost::bad_weak_ptr);
  // poll() returns the number of handlers it ran, so 0 shows that the exception came before
  // anything was queued.
  EXPECT_EQ(io.poll(), 0u);
}

TEST(PendingRequestsOwnerTest, RequestOnAClientWithoutSharedOwnerCompletesAtOnceWithCode10) {
  // Its time-out could never run: the request is refused rather than left hanging.
  boost::asio::io_context io;
  StandInClient client(io, nullptr);
  auto future = client.tokenrequests_.Create(1);
  // Ready although the context never ran: the refusal happens inside Create and leaves no entry
  // behind.
  ASSERT_TRUE(future.is_ready());
  EXPECT_EQ(future.get().error.code, 10);
  EXPECT_EQ(client.tokenrequests_.Size(), 0u);
}

// ---- the connection block ----

struct WithdrawCase {
  const char* name;
  std::function<void(StandInClient&, uint16_t)> end;  // ends the request somehow
  uint16_t code;
};

TEST_P(PendingRequestsTest, WithdrawnCallbackIsNeverCalledButTheRequestStillEnds) {
  // Three ways a request can end: by a reply, by cancellation and by time-out. Withdrawing the
  // callback must silence it in all three without keeping the entry alive.
  const WithdrawCase cases[] = {
      {"response", [](StandInClient& c, uint16_t s) { c.tokenrequests_.Set(s, TOKENRESPONSE(uint64_t{1})); }, 0},
      {"cancel", [](StandInClient& c, uint16_t) { c.tokenrequests_.CancelAll(); }, 10},
      {"timeout", [](StandInClient& c, uint16_t s) { c.tokenrequests_.Timeout({}, s); }, 11},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Outcome outcome;
    auto handle = client_->Request(client_->tokenrequests_, Record(outcome));
    // Withdrawing affects the callback alone. The entry goes on waiting, since a reply with its
    // sequence may still come and has to find it.
    CancelCallback(handle);
    EXPECT_FALSE(IsCallbackPending(handle));
    EXPECT_FALSE(handle.expired());  // the entry is still waiting
    test.end(*client_, client_->Sequence());
    // The reply case completes only when the context runs, while the other two complete inside the
    // call. The restart is needed because the poll of the previous round may have stopped the
    // context.
    io_.restart();
    io_.poll();
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_EQ(client_->tokenrequests_.Size(), 0u);
    EXPECT_TRUE(handle.expired());
    CancelCallback(handle);  // after the end: nothing happens
  }
}

TEST_P(PendingRequestsTest, InsideItsCallbackTheRequestIsStillPendingAndCanBeWithdrawn) {
  // The callback needs the handle that Request is about to return, so the variable exists first
  // and is captured by reference. It is set in time because the callback runs later, from poll().
  boost::weak_ptr<ConnectionBlock> handle;
  // Both flags start at the opposite of what is expected, so a callback that never ran fails the
  // checks.
  bool pending_inside = false;
  bool pending_after_cancel = true;
  handle = client_->Request(client_->tokenrequests_, [&](std::chrono::nanoseconds, const TOKENRESPONSE&) {
    pending_inside = IsCallbackPending(handle);
    CancelCallback(handle);  // same thread, block mutex held: returns at once
    pending_after_cancel = IsCallbackPending(handle);
  });
  client_->tokenrequests_.Set(client_->Sequence(), TOKENRESPONSE(uint64_t{1}));
  io_.poll();
  EXPECT_TRUE(pending_inside);
  EXPECT_FALSE(pending_after_cancel);
  EXPECT_FALSE(IsCallbackPending(handle));
}

TEST_P(PendingRequestsTest, EmptyCallbackStillGetsABlock) {
  // Without a callback there is nothing to call at the end, yet the caller gets a handle that
  // behaves like the others and expires with the entry.
  auto handle = client_->Request(client_->tokenrequests_, {});
  EXPECT_TRUE(IsCallbackPending(handle));
  client_->tokenrequests_.Set(client_->Sequence(), TOKENRESPONSE(uint64_t{1}));
  io_.poll();
  EXPECT_TRUE(handle.expired());
  EXPECT_EQ(client_->tokenrequests_.Size(), 0u);
}

// ---- time-out ----

TEST_P(PendingRequestsTest, TimeoutFailsWithCode11AndDisconnectsOnce) {
  Outcome timedout;
  auto other = client_->Request(client_->namesrequests_);  // waits in another table
  // Requests in shortrequests_ expire within the limit of RunUntil, while the one in
  // namesrequests_ is still waiting at that moment and can end only through the disconnect.
  client_->Request(client_->shortrequests_, Record(timedout));

  ASSERT_TRUE(RunUntil(io_, [&] { return timedout.calls > 0; }));
  EXPECT_EQ(timedout.calls, 1);
  EXPECT_EQ(timedout.code, 11);
  EXPECT_EQ(timedout.text, "Operation timeout");
  EXPECT_GE(timedout.elapsed, 0ns);
  EXPECT_EQ(client_->Disconnects(), 1);
  // The disconnect failed every other waiting request with code 10.
  ASSERT_TRUE(other.is_ready());
  const NAMESRESPONSE response = other.get();
  EXPECT_EQ(response.error.code, 10);
  EXPECT_EQ(response.error.text, "Operation cancelled");

  // Nothing else is queued that could fail or disconnect again.
  io_.restart();
  io_.poll();
  EXPECT_EQ(client_->Disconnects(), 1);
}

TEST_P(PendingRequestsTest, TimeoutOfAFutureRequest) {
  auto future = client_->Request(client_->shortrequests_);
  // The future is never waited for directly: no other thread runs the context, so a blocking get()
  // at this point would hang.
  ASSERT_TRUE(RunUntil(io_, [&] { return future.is_ready(); }));
  const TOKENRESPONSE response = future.get();
  EXPECT_EQ(response.error.code, 11);
  EXPECT_EQ(response.error.text, "Operation timeout");
  EXPECT_EQ(response.token, 0u);
  EXPECT_EQ(client_->Disconnects(), 1);
}

TEST_P(PendingRequestsTest, ReplyInTheSamePollAsTheExpiryCompletesNormally) {
  Outcome outcome;
  client_->Request(client_->shortrequests_, Record(outcome));
  // The reply is handed over before the context runs; the timer is already due.
  client_->shortrequests_.Set(client_->Sequence(), TOKENRESPONSE(uint64_t{9}));
  io_.poll();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.token, 9u);
  // The reply removed the entry first. Whatever becomes of the wait afterwards, it no longer has a
  // request to fail and therefore no reason to disconnect.
  EXPECT_EQ(client_->Disconnects(), 0);
}

TEST_P(PendingRequestsTest, ExpiryThatLostTheRaceDoesNotDisconnect) {
  // The wait ended without error, but the reply completed the entry before the handler ran.
  auto& table = client_->tokenrequests_;
  auto answered = client_->Request(table);
  const uint16_t sequence = client_->Sequence();
  auto waiting = client_->Request(table);
  table.Set(sequence, TOKENRESPONSE(uint64_t{3}));
  io_.poll();
  ASSERT_TRUE(answered.is_ready());

  // An empty error code means the wait ended by expiry. The sequence belongs to the answered
  // request, so the call must neither fail the other waiting entry nor drop the connection.
  table.Timeout({}, sequence);
  EXPECT_EQ(client_->Disconnects(), 0);
  EXPECT_FALSE(waiting.is_ready());
  EXPECT_EQ(table.Size(), 1u);
}

TEST_P(PendingRequestsTest, AbortedWaitChangesNothing) {
  auto& table = client_->tokenrequests_;
  auto future = client_->Request(table);
  // An aborted wait says nothing about the request: the entry with this sequence is still there
  // and has to stay untouched.
  table.Timeout(boost::asio::error::operation_aborted, client_->Sequence());
  EXPECT_FALSE(future.is_ready());
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(client_->Disconnects(), 0);

  // Cancelling destroys the entries; their aborted waits run later and do nothing.
  table.CancelAll();
  io_.poll();
  EXPECT_EQ(client_->Disconnects(), 0);
}

TEST_P(PendingRequestsTest, LateReplyAfterATimeoutIsDropped) {
  Outcome outcome;
  client_->Request(client_->shortrequests_, Record(outcome));
  const uint16_t sequence = client_->Sequence();
  ASSERT_TRUE(RunUntil(io_, [&] { return outcome.calls > 0; }));
  ASSERT_EQ(outcome.code, 11);

  // The entry left the table when it timed out, so the reply matches nothing and is dropped. The
  // callback keeps its one call with code 11.
  client_->shortrequests_.Set(sequence, TOKENRESPONSE(uint64_t{4}));
  io_.restart();
  io_.poll();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.code, 11);
  EXPECT_EQ(client_->Disconnects(), 1);
}

TEST_P(PendingRequestsTest, TimeoutEndsTheOlderOfTwoEntriesWithOneSequence) {
  auto& table = client_->tokenrequests_;
  auto older = table.Create(3);
  auto newer = table.Create(3);
  // One call ends both requests with different codes: the older entry gets 11 as the one that
  // expired, then the disconnect cancels what is left with 10.
  table.Timeout({}, 3);
  ASSERT_TRUE(older.is_ready());
  EXPECT_EQ(older.get().error.code, 11);
  // The disconnect that followed cancelled the newer one.
  ASSERT_TRUE(newer.is_ready());
  EXPECT_EQ(newer.get().error.code, 10);
  EXPECT_EQ(client_->Disconnects(), 1);
}

TEST_P(PendingRequestsTest, TimeoutCallbackMayIssueARequestThatTheDisconnectThenCancels) {
  auto& table = client_->tokenrequests_;
  boost::unique_future<TOKENRESPONSE> next;
  // The new request enters the table between the two steps of a time-out, after the old entry has
  // failed and before the disconnect. It is therefore swept with code 10 and not left waiting on a
  // closed connection.
  client_->Request(table, [&](std::chrono::nanoseconds, const TOKENRESPONSE&) { next = client_->Request(table); });
  table.Timeout({}, client_->Sequence());
  ASSERT_TRUE(next.is_ready());
  EXPECT_EQ(next.get().error.code, 10);
  EXPECT_EQ(client_->Disconnects(), 1);
}

TEST_P(PendingRequestsTest, ExpiryQueuedWhenTheClientGoesDoesNothing) {
  // The client is released by a handler queued before the (already due) expiry; the
  // expiry must then find its client gone instead of touching a freed table. Made without
  // make_shared, so that the client's memory is freed at once and a stray access is caught.
  client_.reset(new StandInClient(io_, mutex_));
  Outcome outcome;
  client_->Request(client_->shortrequests_, Record(outcome));
  const boost::weak_ptr<StandInClient> weak = client_;
  // Queued before the context first runs, so it is executed ahead of the expiry. Destroying the
  // client there cancels the request, which is why the code is 10 and not 11.
  boost::asio::post(io_, [this] { client_.reset(); });
  io_.poll();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.code, 10);
}

// ---- cancellation ----

TEST_P(PendingRequestsTest, CancelAllCompletesNewestFirstWithCode10) {
  auto& table = client_->tokenrequests_;
  std::vector<uint16_t> order;
  std::vector<boost::unique_future<TOKENRESPONSE>> futures;
  for (uint16_t sequence : {5, 6, 7}) {
    // A future and a callback share each sequence, which gives six entries. Cancelling goes by
    // position in the table, so equal numbers do not disturb it.
    futures.push_back(table.Create(sequence));
    // The sequence is captured by value because the loop variable is gone when the callback runs;
    // order outlives the call and can be a reference.
    table.CreateWithCallback(sequence, [&order, sequence](std::chrono::nanoseconds elapsed, const TOKENRESPONSE& r) {
      EXPECT_GE(elapsed, 0ns);
      EXPECT_EQ(r.error.code, 10);
      order.push_back(sequence);
    });
  }
  table.CancelAll();
  EXPECT_EQ(order, (std::vector<uint16_t>{7, 6, 5}));
  EXPECT_EQ(table.Size(), 0u);
  for (auto& future : futures) {
    ASSERT_TRUE(future.is_ready());
    const TOKENRESPONSE response = future.get();
    EXPECT_EQ(response.error.code, 10);
    EXPECT_EQ(response.error.text, "Operation cancelled");
  }
  table.CancelAll();  // empty: nothing happens
  EXPECT_EQ(order.size(), 3u);
}

TEST_P(PendingRequestsTest, RequestIssuedDuringTheSweepIsCancelledByTheSameCall) {
  auto& table = client_->tokenrequests_;
  std::vector<std::string> order;
  Outcome older;
  client_->Request(table, Record(older));
  // The newest entry is cancelled first, and its callback adds another that is then the newest.
  // The sweep has to go on until the table is empty, or the added request would be left waiting.
  client_->Request(table, [&](std::chrono::nanoseconds, const TOKENRESPONSE& r) {
    order.push_back("newer " + std::to_string(r.error.code));
    client_->Request(table, [&](std::chrono::nanoseconds, const TOKENRESPONSE& r2) {
      order.push_back("issued " + std::to_string(r2.error.code));
    });
  });
  table.CancelAll();
  EXPECT_EQ(order, (std::vector<std::string>{"newer 10", "issued 10"}));
  EXPECT_EQ(older.calls, 1);
  EXPECT_EQ(older.code, 10);
  EXPECT_EQ(table.Size(), 0u);
}

TEST_P(PendingRequestsTest, DisconnectFromACallbackDuringTheSweepCompletesEveryEntryOnce) {
  // Sized once and never grown, because the callbacks hold references to the elements and a
  // reallocation would leave them dangling.
  std::vector<Outcome> outcomes(6);
  for (int i = 0; i < 3; ++i) client_->Request(client_->tokenrequests_, Record(outcomes[i]));
  for (int i = 3; i < 6; ++i) client_->Request(client_->othertokenrequests_, Record(outcomes[i]));
  // The newest entry of the first table disconnects while it is being cancelled.
  client_->Request(client_->tokenrequests_, [&](std::chrono::nanoseconds, const TOKENRESPONSE&) {
    client_->Disconnect();
  });
  // Two sweeps are nested here: this call reaches the newest entry, whose callback starts the
  // second one. An entry must be out of its table before its callback runs, or both sweeps would
  // complete it.
  client_->Disconnect();
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, 10);
  }
  EXPECT_EQ(client_->tokenrequests_.Size(), 0u);
  EXPECT_EQ(client_->othertokenrequests_.Size(), 0u);
  EXPECT_EQ(client_->Disconnects(), 2);
}

TEST_P(PendingRequestsTest, CallbackThatThrowsLeavesTheOlderEntriesWaitingAndNothingLocked) {
  auto& table = client_->tokenrequests_;
  Outcome older;
  client_->Request(table, Record(older));
  auto handle = client_->Request(table, [](std::chrono::nanoseconds, const TOKENRESPONSE&) {
    throw std::runtime_error("callback failed");
  });
  // The exception passes through CancelAll to the caller. The throwing entry has already left the
  // table, and the sweep stops before the older one.
  EXPECT_THROW(table.CancelAll(), std::runtime_error);
  EXPECT_TRUE(handle.expired());
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(older.calls, 0);
  if (mutex_) {
    bool locked = false;
    // The check needs another thread: the mutex is recursive, so this thread could lock it again
    // even if the sweep had left it held.
    std::thread([&] {
      locked = mutex_->try_lock();
      if (locked) mutex_->unlock();
    }).join();
    EXPECT_TRUE(locked);
  }
  // A second call picks up where the first one stopped, so a failing callback delays the older
  // requests but does not lose them.
  table.CancelAll();
  EXPECT_EQ(older.calls, 1);
}

// ---- destruction ----

TEST_P(PendingRequestsTest, DestroyingTheClientCompletesEveryRequestOnceWithCode10) {
  std::vector<Outcome> outcomes(4);
  client_->Request(client_->tokenrequests_, Record(outcomes[0]));
  client_->Request(client_->othertokenrequests_, Record(outcomes[1]));
  client_->Request(client_->shortrequests_, Record(outcomes[2]));
  auto future = client_->Request(client_->namesrequests_);
  // A callback that makes a request and disconnects while the client is going.
  std::vector<boost::unique_future<TOKENRESPONSE>> issued;
  // reset() empties client_ before the object is destroyed, so the callback could not go through
  // that pointer. The raw pointer is valid for as long as the destructor is running.
  StandInClient* going = client_.get();  // the callback runs inside the destruction
  client_->Request(client_->shortrequests_, [&, going](std::chrono::nanoseconds, const TOKENRESPONSE& r) {
    ++outcomes[3].calls;
    outcomes[3].code = r.error.code;
    // Requests made during the destruction go into tables that may have been swept already. They
    // must end with code 10 as well, since no later event could complete them.
    issued.push_back(going->Request(going->tokenrequests_));
    issued.push_back(going->Request(going->shortrequests_));
    going->Disconnect();
  });
  client_.reset();

  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.code, 10);
  }
  // Completed with a response, so get() returns a value with code 10 instead of throwing for an
  // abandoned promise.
  ASSERT_TRUE(future.is_ready());
  EXPECT_EQ(future.get().error.code, 10);
  for (auto& f : issued) {
    ASSERT_TRUE(f.is_ready());
    EXPECT_EQ(f.get().error.code, 10);
  }
  io_.poll();  // the aborted waits find nothing
}

// ---- threads ----

TEST(PendingRequestsThreadTest, RequestsFromAnotherThreadCompleteThroughTheMutex) {
  boost::asio::io_context io;
  auto mutex = boost::make_shared<std::recursive_mutex>();
  auto client = boost::make_shared<StandInClient>(io, mutex);
  // Keeps run() from returning while no handler is queued, for example before the first request is
  // made.
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });

  // Incremented on the runner thread and read on this one.
  std::atomic<int> called{0};
  for (uint64_t i = 0; i < 200; ++i) {
    auto future = client->Request(client->tokenrequests_);
    uint16_t sequence;
    {
      // The runner thread works on the same client, so its state is read under the mutex that the
      // client uses.
      std::lock_guard<std::recursive_mutex> lock(*mutex);
      sequence = client->Sequence();
    }
    client->Request(client->tokenrequests_, [&called](std::chrono::nanoseconds, const TOKENRESPONSE&) { ++called; });
    client->tokenrequests_.Set(sequence, TOKENRESPONSE(i));
    // This thread alone makes requests, so the second one has the next number. The cast keeps the
    // sum in 16 bits: 65535 + 1 becomes 0, as the counter itself wraps.
    client->tokenrequests_.Set(static_cast<uint16_t>(sequence + 1), TOKENRESPONSE(i));
    // Blocks until the runner has delivered this reply, which keeps the rounds in step. The
    // callback of the same round may still be outstanding.
    EXPECT_EQ(future.get().token, i);
  }
  // The order matters: releasing the guard lets run() return once the queued handlers are done,
  // and only after the join is the count final.
  work.reset();
  runner.join();
  EXPECT_EQ(called.load(), 200);
  EXPECT_EQ(client->tokenrequests_.Size(), 0u);
}

}  // namespace
}  // namespace quarvex::client
