// The handle of a connect used by a thread that holds the client mutex, as a request callback
// may (client.h allows it), while an I/O thread delivers that very connect: the delivery takes
// the client mutex too, so neither side may wait on a lock that the other holds. A watchdog
// ends the program when one does. These cases are meant for the ThreadSanitizer build too
// (scripts/tsan), which reports an inverted lock order even where no deadlock happened.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/io_threads/io_threads.h"
#include "support/watchdog/watchdog.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;

constexpr std::chrono::seconds kDeadlockLimit{30};

// Polls `condition` until it holds or `limit` has passed; true when it holds.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kDeadlockLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// A client with a mutex on an I/O context that two threads run, and a server that answers
// KeepAlive. The threads go first when the object goes.
struct LockedClientOnTwoThreads {
  LockedClientOnTwoThreads() { server.Reply(kKeepAliveMessage, Bytes{}); }
  ~LockedClientOnTwoThreads() { client->Disconnect(); }

  quarvex::test::FakeServer server;
  boost::asio::io_context io;
  boost::shared_ptr<std::recursive_mutex> mutex = boost::make_shared<std::recursive_mutex>();
  boost::shared_ptr<RecordingClient> client = boost::make_shared<RecordingClient>(io, mutex);
  quarvex::test::IoThreads threads{io};
};

// This thread holds the client mutex across Connect and waits until the I/O thread has begun
// to deliver the connect (the library clears the flag first); that delivery now waits for the
// mutex. Cancelling, or asking whether the connect is pending, returns at once all the same,
// and the connect still reads pending: its callback is still to come, after the upgrade. A
// cancel that came before the upgrade's outcome keeps the callback from ever running; a
// request made meanwhile still goes out behind the upgrade and is answered.
TEST(ConnectHandleUnderTheClientMutex, WhileTheConnectIsBeingDelivered) {
  const struct {
    const char* name;
    bool cancel;
  } cases[] = {{"CancelConnect", true}, {"IsConnectPending", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LockedClientOnTwoThreads t;
    std::atomic<int> calls{0};
    std::atomic<bool> succeeded{false};
    boost::unique_future<KEEPALIVERESPONSE> request;
    boost::weak_ptr<sock::ConnectionBlock> handle;
    {
      std::unique_lock<std::recursive_mutex> held(*t.mutex);
      handle =
          t.client->Connect(sock::ProxyParams(), "127.0.0.1", t.server.port(), true,
                            [&](const boost::system::error_code& error) {
                              succeeded = !error;
                              ++calls;
                            });
      const boost::shared_ptr<sock::ConnectionBlock> block = handle.lock();
      ASSERT_TRUE(block);
      ASSERT_TRUE(PollUntil([&] { return !block->IsDue(); }));
      request = t.client->KeepAlive();
      quarvex::test::Watchdog watchdog(kDeadlockLimit, std::string(c.name) + " under the client mutex");
      if (c.cancel) {
        sock::CancelConnect(handle);
        EXPECT_FALSE(sock::IsConnectPending(handle));
      } else {
        // The socket's delivery has begun, the client's has not: no gap between the two.
        EXPECT_TRUE(sock::IsConnectPending(handle));
      }
    }
    // The request follows the upgrade, whose outcome has been delivered (or dropped) by the
    // time its reply arrives.
    ASSERT_TRUE(t.server.Await([&] { return request.is_ready(); }));
    EXPECT_EQ(request.get().error.code, 0);
    EXPECT_EQ(calls.load(), c.cancel ? 0 : 1);
    EXPECT_EQ(succeeded.load(), !c.cancel);
    // Not pending once the callback has returned (it may still be returning now).
    EXPECT_TRUE(PollUntil([&] { return !sock::IsConnectPending(handle); }));
  }
}

// Connect, wait until an I/O thread has begun to deliver the connect (it then writes the
// upgrade request and re-arms the block for the upgrade's outcome), and cancel: from the
// moment CancelConnect returns, the handle never reads pending, whatever the re-arm on the
// other thread does meanwhile.
TEST(ConnectHandleOnTwoIoThreads, NoReadAfterACancelSeesPending) {
  constexpr int kRounds = 3000;
  constexpr int kReads = 2000;
  LockedClientOnTwoThreads t;
  int pending_after_cancel = 0;
  for (int round = 0; round < kRounds; ++round) {
    const boost::weak_ptr<sock::ConnectionBlock> handle =
        t.client->Connect(sock::ProxyParams(), "127.0.0.1", t.server.port(), true, nullptr);
    const boost::shared_ptr<sock::ConnectionBlock> block = handle.lock();
    // A thread that was not scheduled for a while finds the whole connect delivered.
    if (!block) continue;
    // Spins rather than sleeps: the re-arm follows the start of the delivery within microseconds.
    // The flag is read once a turn: the re-arm may set it again right after.
    const auto deadline = std::chrono::steady_clock::now() + kDeadlockLimit;
    bool due = true;
    while ((due = block->IsDue()) && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_FALSE(due) << "the connect was never delivered";
    sock::CancelConnect(handle);
    for (int read = 0; read < kReads; ++read) pending_after_cancel += sock::IsConnectPending(handle) ? 1 : 0;
  }
  EXPECT_EQ(pending_after_cancel, 0);
}

// The connect's callback makes a request, which waits for the client mutex that this thread
// holds while it cancels the connect: the cancel comes after the callback began, changes
// nothing and returns at once, and the request goes out once the mutex is free.
TEST(ConnectHandleUnderTheClientMutex, CancelWhileTheConnectCallbackRequests) {
  LockedClientOnTwoThreads t;
  std::promise<void> entered;
  std::promise<void> mutexheld;
  std::shared_future<void> held = mutexheld.get_future().share();
  std::atomic<bool> requested{false};
  boost::unique_future<KEEPALIVERESPONSE> request;
  const boost::weak_ptr<sock::ConnectionBlock> handle =
      t.client->Connect(sock::ProxyParams(), "127.0.0.1", t.server.port(), true,
                        [&](const boost::system::error_code& error) {
                          EXPECT_FALSE(error) << error.message();
                          entered.set_value();
                          EXPECT_EQ(held.wait_for(kDeadlockLimit), std::future_status::ready);
                          request = t.client->KeepAlive();
                          requested = true;
                        });
  ASSERT_EQ(entered.get_future().wait_for(kDeadlockLimit), std::future_status::ready);
  {
    std::lock_guard<std::recursive_mutex> lock(*t.mutex);
    mutexheld.set_value();
    quarvex::test::Watchdog watchdog(kDeadlockLimit, "CancelConnect while the connect callback requests");
    sock::CancelConnect(handle);
    EXPECT_FALSE(sock::IsConnectPending(handle));
  }
  ASSERT_TRUE(PollUntil([&] { return requested.load(); }));
  ASSERT_TRUE(t.server.Await([&] { return request.is_ready(); }));
  EXPECT_EQ(request.get().error.code, 0);
}

// Once a connect has been delivered, this thread uses its handle under the client mutex. The
// delivery took the client mutex with no lock of the socket library's held around it, so the
// two are never taken in opposite orders (ThreadSanitizer reports an inversion otherwise).
TEST(ConnectHandleUnderTheClientMutex, UseAfterDeliveryKeepsOneLockOrder) {
  LockedClientOnTwoThreads t;
  std::promise<boost::system::error_code> connected;
  const boost::weak_ptr<sock::ConnectionBlock> handle =
      t.client->Connect(sock::ProxyParams(), "127.0.0.1", t.server.port(), true,
                        [&](const boost::system::error_code& error) { connected.set_value(error); });
  std::future<boost::system::error_code> result = connected.get_future();
  ASSERT_EQ(result.wait_for(kDeadlockLimit), std::future_status::ready);
  EXPECT_FALSE(result.get());
  // The callback has signalled; the connect reads pending until it has returned.
  ASSERT_TRUE(PollUntil([&] { return !sock::IsConnectPending(handle); }));
  std::lock_guard<std::recursive_mutex> lock(*t.mutex);
  EXPECT_FALSE(sock::IsConnectPending(handle));
  sock::CancelConnect(handle);
}

}  // namespace
}  // namespace quarvex::client::testing
