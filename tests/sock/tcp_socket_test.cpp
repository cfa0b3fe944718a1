#include "sock/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_proxy/echo_server.h"
#include "support/fake_proxy/proxy_scripts.h"
#include "support/io_threads/io_threads.h"
#include "support/watchdog/watchdog.h"
#include "tests/sock/connect_harness.h"

namespace {

using fake_proxy::Step;
using sock_test::Harness;
using sock_test::Loopback;
using sock_test::Outcome;

bool NoDelay(boost::asio::ip::tcp::socket& socket) {
  boost::asio::ip::tcp::no_delay option;
  socket.get_option(option);
  return option.value();
}

TEST(TcpSocketDirect, ConnectsOnceAndCarriesBytesBothWays) {
  fake_proxy::EchoServer echo;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    Harness h;
    auto socket = h.MakeSocket();
    Outcome outcome;
    boost::weak_ptr<sock::ConnectionBlock> handle;
    handle = socket->Connect(sock::ProxyParams(), host, echo.port(), h.Record(outcome, &handle));
    EXPECT_TRUE(sock::IsConnectPending(handle));
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; })) << host;
    h.Drain(std::chrono::milliseconds(50));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_EQ(outcome.block, handle.lock());
    EXPECT_FALSE(outcome.connected_seen);
    EXPECT_FALSE(outcome.pending_inside) << "the attempt being delivered is no longer pending to its completion";
    EXPECT_FALSE(sock::IsConnectPending(handle));
    EXPECT_TRUE(socket->resolved_.empty()) << "literal and localhost need no resolution";
    EXPECT_TRUE(NoDelay(socket->GetSocket()));
    EXPECT_EQ(h.RoundTrip(socket->GetSocket(), "ping"), "ping");
  }
}

TEST(TcpSocketDirect, Ipv6LoopbackLiteral) {
  fake_proxy::EchoServer echo(true);
  if (!echo.Available()) GTEST_SKIP() << "no IPv6 loopback here";
  Harness h;
  auto socket = h.MakeSocket();
  Outcome outcome;
  socket->Connect(sock::ProxyParams(), "::1", echo.port(), h.Record(outcome));
  ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
  EXPECT_FALSE(outcome.error) << outcome.error.message();
  EXPECT_TRUE(socket->resolved_.empty());
  EXPECT_EQ(h.RoundTrip(socket->GetSocket(), "six"), "six");
}

TEST(TcpSocketDirect, RefusedLiteralIsReportedOnce) {
  fake_proxy::RefusingPort refusing;
  Harness h;
  auto socket = h.MakeSocket();
  Outcome outcome;
  socket->Connect(sock::ProxyParams(), "127.0.0.1", refusing.port(), h.Record(outcome));
  ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
  EXPECT_TRUE(h.Drain());
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.error, boost::asio::error::connection_refused);
}

TEST(TcpSocketDirect, PortZeroIsLeftToTheSystem) {
  Harness h;
  auto socket = h.MakeSocket();
  Outcome outcome;
  socket->Connect(sock::ProxyParams(), "127.0.0.1", 0, h.Record(outcome));
  ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
  EXPECT_TRUE(outcome.error);
  EXPECT_NE(outcome.error.value(), EINVAL);
}

TEST(TcpSocketDirect, ResolvedEndpointsAreTriedInTurn) {
  fake_proxy::EchoServer echo;
  fake_proxy::RefusingPort first;
  fake_proxy::RefusingPort second;
  Harness h;
  auto socket = h.MakeSocket(
      {{"several.test", {Loopback(first.port()), Loopback(second.port()), Loopback(echo.port())}},
       {"dead.test", {Loopback(first.port()), Loopback(second.port())}}});
  Outcome ok;
  socket->Connect(sock::ProxyParams(), "several.test", 1, h.Record(ok));
  ASSERT_TRUE(h.RunUntil([&] { return ok.calls > 0; }));
  h.Drain(std::chrono::milliseconds(50));
  EXPECT_EQ(ok.calls, 1);
  EXPECT_FALSE(ok.error) << ok.error.message();
  EXPECT_EQ(socket->resolved_, std::vector<std::string>{"several.test"});
  EXPECT_EQ(socket->GetSocket().remote_endpoint().port(), echo.port());
  EXPECT_TRUE(NoDelay(socket->GetSocket()));

  auto dead = h.MakeSocket({{"dead.test", {Loopback(first.port()), Loopback(second.port())}}});
  Outcome failed;
  dead->Connect(sock::ProxyParams(), "dead.test", 1, h.Record(failed));
  ASSERT_TRUE(h.RunUntil([&] { return failed.calls > 0; }));
  EXPECT_TRUE(h.Drain());
  EXPECT_EQ(failed.calls, 1);
  EXPECT_EQ(failed.error, boost::asio::error::connection_refused);
}

// Close or a cancel ends the attempt before any address is tried, for a direct connect and
// for both proxy kinds, whether it comes before the name resolution has started on the
// strand (then nothing is looked up) or while it runs; Close reports operation_aborted once.
TEST(TcpSocketConnect, CloseOrCancelStopsEveryAddressWalk) {
  fake_proxy::EchoServer echo;
  const struct {
    const char* name;
    sock::ProxyParams proxy;
    const char* host;
  } kinds[] = {{"direct", sock::ProxyParams(), "walk.test"},
               {"http", sock::ProxyParams(1, "walk.test", 1, false, "u", "p"), "127.0.0.1"},
               {"socks5", sock::ProxyParams(2, "walk.test", 1, false, "u", "p"), "127.0.0.1"}};
  for (const auto& kind : kinds) {
    for (const bool started : {false, true}) {
      for (const bool close : {true, false}) {
        SCOPED_TRACE(testing::Message() << kind.name << (started ? " resolving" : " before") << (close ? " close" : " cancel"));
        Harness h;
        auto socket = h.MakeSocket({{"walk.test", {Loopback(echo.port())}}});
        Outcome outcome;
        const auto handle = socket->Connect(kind.proxy, kind.host, 1, h.Record(outcome));
        // One handler at a time: the start on the strand asks for the name, whose answer waits.
        while (started && socket->resolved_.empty() && h.io_.poll_one() != 0) {
        }
        if (close) {
          socket->Close();
          EXPECT_TRUE(socket->IsClosed());
        } else {
          sock::CancelConnect(handle);
        }
        EXPECT_TRUE(h.Drain());
        EXPECT_EQ(outcome.calls, close ? 1 : 0);
        if (close) {
          EXPECT_EQ(outcome.error, boost::asio::error::operation_aborted);
        }
        EXPECT_EQ(socket->resolved_.size(), started ? 1u : 0u);
      }
    }
  }
  EXPECT_EQ(echo.Accepted(), 0u);
}

TEST(TcpSocketDirect, NamesOtherThanExactLocalhostGoThroughTheResolver) {
  fake_proxy::EchoServer echo;
  Harness h;
  for (const char* name : {"LOCALHOST", "localhost."}) {
    auto socket = h.MakeSocket({{name, {Loopback(echo.port())}}});
    Outcome outcome;
    socket->Connect(sock::ProxyParams(), name, echo.port(), h.Record(outcome));
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(socket->resolved_, std::vector<std::string>{name});
  }
}

TEST(TcpSocketDirect, ResolverFailureIsPassedOn) {
  Harness h;
  auto socket = h.MakeSocket();
  Outcome outcome;
  socket->Connect(sock::ProxyParams(), "name.invalid", 80, h.Record(outcome));
  ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error.category(), boost::asio::error::get_netdb_category());
}

// Refused settings are reported like every other outcome, from the I/O context and through
// the handle's block: the handle reads pending until the completion has run (though not inside
// it), and a cancel before delivery means no completion, so that a caller may destroy what its
// completion is bound to once it has cancelled. A completion that connects again on failure
// runs one level deep instead of once more inside each Connect, until the stack runs out.
TEST(TcpSocketConnect, InvalidSettingsFailFromTheIoContext) {
  const sock::ProxyParams invalid[] = {
      {1, "", 3128, false, "", ""}, {2, "proxy", 0, false, "", ""}, {7, "proxy", 1, false, "", ""}};
  for (const auto& proxy : invalid) {
    Harness h;
    auto socket = h.MakeSocket();
    Outcome outcome;
    boost::weak_ptr<sock::ConnectionBlock> handle;
    handle = socket->Connect(proxy, "127.0.0.1", 80, h.Record(outcome, &handle));
    EXPECT_EQ(outcome.calls, 0) << "not inside Connect";
    EXPECT_TRUE(sock::IsConnectPending(handle)) << "the completion is still to come";
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.error, boost::system::error_code(EINVAL, boost::system::generic_category()));
    EXPECT_FALSE(outcome.block);
    EXPECT_FALSE(outcome.pending_inside);
    EXPECT_TRUE(h.Drain());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(sock::IsConnectPending(handle));
  }
}

TEST(TcpSocketConnect, InvalidSettingsCancelledBeforeDeliveryNeverComplete) {
  const sock::ProxyParams invalid[] = {
      {1, "", 3128, false, "", ""}, {2, "proxy", 0, false, "", ""}, {7, "proxy", 1, false, "", ""}};
  for (const auto& proxy : invalid) {
    Harness h;
    int calls = 0;
    // What the completion is bound to goes once the attempt is cancelled: a completion that ran
    // all the same would write into freed memory.
    auto owner = std::make_unique<int>(0);
    const auto handle =
        h.MakeSocket()->Connect(proxy, "127.0.0.1", 80, [&calls, target = owner.get()](
                                                            const boost::system::error_code&,
                                                            const boost::shared_ptr<sock::ConnectionBlock>&) {
          ++calls;
          ++*target;
        });
    sock::CancelConnect(handle);
    EXPECT_FALSE(sock::IsConnectPending(handle));
    owner.reset();
    EXPECT_TRUE(h.Drain());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(handle.expired());
  }
}

// A completion that retries on failure, as callers often write it: each retry's completion
// comes from the I/O context, so the depth never passes one however long it goes on.
TEST(TcpSocketConnect, ACompletionThatRetriesRunsOneLevelDeep) {
  constexpr int kRetries = 20000;
  Harness h;
  const sock::ProxyParams refused(1, "", 3128, false, "", "");
  int calls = 0;
  int depth = 0;
  int deepest = 0;
  int other_errors = 0;
  std::function<void()> attempt;
  sock::TcpSocket::Completion retry = [&](const boost::system::error_code& error,
                                          const boost::shared_ptr<sock::ConnectionBlock>&) {
    ++depth;
    deepest = std::max(deepest, depth);
    other_errors += error == boost::system::error_code(EINVAL, boost::system::generic_category()) ? 0 : 1;
    if (++calls < kRetries) attempt();
    --depth;
  };
  attempt = [&] { h.MakeSocket()->Connect(refused, "127.0.0.1", 80, retry); };
  attempt();
  ASSERT_TRUE(h.RunUntil([&] { return calls == kRetries; }, std::chrono::seconds(120)));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(other_errors, 0);
}

TEST(TcpSocketConnect, CancelBeforeDeliveryMeansNoCompletion) {
  fake_proxy::EchoServer echo;
  fake_proxy::RefusingPort refusing;
  Harness h;
  for (uint16_t port : {echo.port(), refusing.port()}) {
    auto socket = h.MakeSocket({{"name.test", {Loopback(port)}}});
    boost::weak_ptr<sock::TcpSocket> alive = socket;
    Outcome outcome;
    const auto handle = socket->Connect(sock::ProxyParams(), "name.test", 1, h.Record(outcome));
    socket.reset();
    sock::CancelConnect(handle);
    EXPECT_FALSE(sock::IsConnectPending(handle));
    EXPECT_TRUE(h.Drain());
    EXPECT_TRUE(alive.expired()) << "the work ran to its end and released the socket";
    EXPECT_EQ(outcome.calls, 0);
  }
}

TEST(TcpSocketConnect, CancelAfterDeliveryOrWithExpiredHandleChangesNothing) {
  fake_proxy::EchoServer echo;
  Harness h;
  auto socket = h.MakeSocket();
  Outcome outcome;
  const auto handle = socket->Connect(sock::ProxyParams(), "127.0.0.1", echo.port(),
                                      h.Record(outcome));
  ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
  sock::CancelConnect(handle);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.error);
  outcome.block.reset();
  EXPECT_TRUE(handle.expired());
  sock::CancelConnect(handle);
  sock::CancelConnect(boost::weak_ptr<sock::ConnectionBlock>());
  EXPECT_FALSE(sock::IsConnectPending(handle));
}

TEST(TcpSocketConnect, CompletionMayLockTheBlockAgain) {
  fake_proxy::EchoServer echo;
  Harness h;
  auto socket = h.MakeSocket();
  int calls = 0;
  boost::shared_ptr<sock::ConnectionBlock> kept;
  const auto handle = socket->Connect(
      sock::ProxyParams(), "127.0.0.1", echo.port(),
      [&](const boost::system::error_code&, const boost::shared_ptr<sock::ConnectionBlock>& block) {
        std::lock_guard<utility::RecursiveMutex> lock(block->mutex_);
        EXPECT_TRUE(block->Rearm());  // reused as the caller's own one-shot guard
        kept = block;
        ++calls;
      });
  ASSERT_TRUE(h.RunUntil([&] { return calls > 0; }));
  EXPECT_TRUE(sock::IsConnectPending(handle));
}

// The owner may hold a lock of its own around Connect and take it again in the completion
// (the protocol client does: a request callback runs under the client mutex and may connect).
// The library takes no lock of its own, neither in Connect nor around the completion; one that
// it took on either side of the owner's would be a lock-order inversion that ThreadSanitizer
// reports here. Each case is one path that checks for a cancel inside Connect.
TEST(TcpSocketConnect, OwnerLockAroundConnectAndInTheCompletion) {
  fake_proxy::EchoServer echo;
  fake_proxy::RefusingPort refusing;
  const struct {
    const char* host;
    uint16_t port;
    bool refused;
  } cases[] = {{"127.0.0.1", echo.port(), false}, {"localhost", echo.port(), false},
               {"127.0.0.1", refusing.port(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << ":" << c.port);
    Harness h;
    std::recursive_mutex owner;
    auto socket = h.MakeSocket();
    Outcome outcome;
    const sock::TcpSocket::Completion record = h.Record(outcome);
    {
      std::lock_guard<std::recursive_mutex> lock(owner);
      socket->Connect(sock::ProxyParams(), c.host, c.port,
                      [&](const boost::system::error_code& error,
                          const boost::shared_ptr<sock::ConnectionBlock>& block) {
                        std::lock_guard<std::recursive_mutex> inner(owner);
                        record(error, block);
                      });
    }
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(h.Drain());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error == boost::asio::error::connection_refused, c.refused) << outcome.error.message();
  }
}

// Connect on one thread and Close on another, two threads running the I/O context: the
// connect's start (a name resolution, or the socket's open and connect, directly or to a proxy)
// and the close both run on the strand, so neither touches the socket or the resolver beside
// the other (ThreadSanitizer reports it otherwise, scripts/tsan), and a socket closed first is
// never connected. The proxies really open their tunnels, so every step of every path meets
// the Close somewhere. The completion runs on the strand, where the close is done too: it
// reports success only while the socket is still open, never for an attempt that Close ended;
// everything else is operation_aborted.
TEST(TcpSocketThreads, ConnectAndCloseOnTwoThreads) {
  constexpr int kRounds = 100;
  fake_proxy::EchoServer echo;
  fake_proxy::ScriptedPeer http({fake_proxy::HttpTunnel()});
  // The greeting of 4 bytes, an empty user name and password, a request for an IPv4 address.
  fake_proxy::ScriptedPeer socks5({fake_proxy::Socks5Tunnel("", "", 10)});
  boost::asio::io_context io;
  quarvex::test::IoThreads threads(io);
  const sock::Strand strand = boost::asio::make_strand(io);
  // "127.1" is no address to the parser, so it goes through the resolver (to 127.0.0.1).
  const struct {
    const char* name;
    sock::ProxyParams proxy;
    const char* host;
  } kinds[] = {{"address", sock::ProxyParams(), "127.0.0.1"},
               {"name", sock::ProxyParams(), "127.1"},
               {"http", sock::ProxyParams(1, "127.1", http.port(), false, "", ""), "127.0.0.1"},
               {"socks5", sock::ProxyParams(2, "127.0.0.1", socks5.port(), false, "", ""), "127.1"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Connects left alone: the tunnel opens, and the fastest one's duration spreads the Close
    // of the rounds below from before an attempt's start to after its end. The spread only
    // varies where Close meets the attempt; no outcome depends on it.
    auto span = std::chrono::steady_clock::duration::max();
    for (int alone = 0; alone < 3; ++alone) {
      const auto began = std::chrono::steady_clock::now();
      auto socket = boost::make_shared<sock::TcpSocket>(io, strand);
      auto done = std::make_shared<std::promise<boost::system::error_code>>();
      std::future<boost::system::error_code> result = done->get_future();
      socket->Connect(kind.proxy, kind.host, echo.port(),
                      [done](const boost::system::error_code& error, const boost::shared_ptr<sock::ConnectionBlock>&) {
                        done->set_value(error);
                      });
      ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_FALSE(result.get());
      span = std::min(span, std::chrono::steady_clock::now() - began);
      socket->Close();
    }
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      auto socket = boost::make_shared<sock::TcpSocket>(io, strand);
      auto calls = std::make_shared<std::atomic<int>>(0);
      auto outcome = std::make_shared<std::promise<std::pair<boost::system::error_code, bool>>>();
      std::future<std::pair<boost::system::error_code, bool>> result = outcome->get_future();
      std::promise<void> go;
      std::shared_future<void> start = go.get_future().share();
      const auto delay = span * round / (kRounds * 3 / 4);
      std::thread closer([socket, start, delay] {
        start.wait();
        std::this_thread::sleep_for(delay);
        socket->Close();
      });
      go.set_value();
      sock::TcpSocket* raw = socket.get();
      socket->Connect(kind.proxy, kind.host, echo.port(),
                      [calls, outcome, raw](const boost::system::error_code& error,
                                            const boost::shared_ptr<sock::ConnectionBlock>&) {
                        if (++*calls == 1) outcome->set_value({error, raw->GetSocket().is_open()});
                      });
      closer.join();
      ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      const auto [error, open] = result.get();
      EXPECT_TRUE(!error || error == boost::asio::error::operation_aborted) << error.message();
      if (!error) {
        EXPECT_TRUE(open) << "success for a socket that Close had closed";
      }
      // Whatever the order, the socket ends closed.
      std::promise<bool> ended_open;
      boost::asio::post(strand, [socket, &ended_open] { ended_open.set_value(socket->GetSocket().is_open()); });
      EXPECT_FALSE(ended_open.get_future().get());
      EXPECT_EQ(calls->load(), 1);
    }
  }
  threads.Join();
}

// Waits until `size` bytes are ready to be read on the socket's descriptor; false at the time-out.
bool WaitForBytes(boost::asio::ip::tcp::socket& socket, size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int ready = 0;
    if (::ioctl(socket.native_handle(), FIONREAD, &ready) == 0 && static_cast<size_t>(ready) >= size) return true;
    pollfd entry{socket.native_handle(), POLLIN, 0};
    ::poll(&entry, 1, 1);
  }
  return false;
}

// Close comes after the attempt's last network step has completed and before that step's
// handler has run on the strand: the attempt is over all the same and reports
// operation_aborted, on every path. The strand's handlers wait on a context of their own,
// which the test runs only when it wants them to; the network's completions are handed to
// the strand as they complete. The proxies stop before their final reply until released.
TEST(TcpSocketConnect, CloseAfterTheLastStepBeforeItsHandlerAborts) {
  fake_proxy::EchoServer echo;
  const std::string k200 = "HTTP/1.1 200 Connection established\r\n\r\n";
  fake_proxy::ScriptedPeer http({{Step::ExpectHeader(), Step::Gate(), Step::Send(k200), Step::Echo()}});
  fake_proxy::ScriptedPeer socks5({{Step::Expect(4), Step::Send(fake_proxy::Bytes({5, 2})), Step::Expect(3),
                                    Step::Send(fake_proxy::Bytes({1, 0})), Step::Expect(10), Step::Gate(),
                                    Step::Send(fake_proxy::Socks5Success()), Step::Echo()}});
  const struct {
    const char* name;
    sock::ProxyParams proxy;
    fake_proxy::ScriptedPeer* peer;  // null: direct to the echo server
    size_t reply;                    // the final reply's size
  } kinds[] = {{"direct", sock::ProxyParams(), nullptr, 0},
               {"http", sock::ProxyParams(1, "127.0.0.1", http.port(), false, "", ""), &http, k200.size()},
               {"socks5", sock::ProxyParams(2, "127.0.0.1", socks5.port(), false, "", ""), &socks5,
                fake_proxy::Socks5Success().size()}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    boost::asio::io_context network;
    boost::asio::io_context handlers;
    auto socket = boost::make_shared<sock::TcpSocket>(network, boost::asio::make_strand(handlers));
    Outcome outcome;
    Harness recorder;
    socket->Connect(kind.proxy, "127.0.0.1", echo.port(), recorder.Record(outcome));
    const auto run_both = [&](const std::function<bool()>& done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done() && std::chrono::steady_clock::now() < deadline) {
        handlers.restart();
        handlers.poll();
        network.restart();
        network.run_one_for(std::chrono::milliseconds(5));
      }
      return done();
    };
    if (kind.peer == nullptr) {
      // The connect starts on the strand; the echo server's accept shows it has completed.
      handlers.poll();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (echo.Accepted() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(echo.Accepted(), 1u);
    } else {
      ASSERT_TRUE(run_both([&] { return kind.peer->GatesReached() == 1; }));
      // The last request is out and the read of its reply is waiting.
      size_t ran = 0;
      do {
        handlers.restart();
        network.restart();
        ran = handlers.poll() + network.poll();
      } while (ran != 0);
      kind.peer->Release();
      ASSERT_TRUE(WaitForBytes(socket->GetSocket(), kind.reply));
    }
    // The network takes the reply (or sees the connect done) and hands the handler to the strand.
    network.restart();
    while (network.poll_one() != 0) network.restart();
    ASSERT_EQ(outcome.calls, 0);
    socket->Close();
    ASSERT_TRUE(run_both([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.error, boost::asio::error::operation_aborted) << outcome.error.message();
    EXPECT_EQ(outcome.calls, 1);
  }
}

// A cancel or a look at the handle from another thread while the completion runs returns at
// once: the completion has not returned, so the connect still reads pending, and the cancel
// changes nothing but that: from then on the handle reads not pending. (A completion may wait,
// as the protocol client's does, for a lock that such a thread holds.)
TEST(TcpSocketConnect, HandleUseDuringTheCompletionReturnsAtOnce) {
  fake_proxy::EchoServer echo;
  Harness h;
  auto socket = h.MakeSocket();
  int calls = 0;
  boost::system::error_code delivered;
  bool pending_before = false;
  bool pending_after = true;
  bool due = true;
  boost::weak_ptr<sock::ConnectionBlock> handle;
  handle = socket->Connect(sock::ProxyParams(), "127.0.0.1", echo.port(),
                           [&](const boost::system::error_code& error, const boost::shared_ptr<sock::ConnectionBlock>& block) {
                             due = block->IsDue();
                             std::thread other([&] {
                               quarvex::test::Watchdog watchdog(std::chrono::seconds(30),
                                                                "the handle used during the completion");
                               pending_before = sock::IsConnectPending(handle);
                               sock::CancelConnect(handle);
                               pending_after = sock::IsConnectPending(handle);
                             });
                             other.join();
                             delivered = error;
                             ++calls;
                           });
  ASSERT_TRUE(h.RunUntil([&] { return calls > 0; }));
  EXPECT_TRUE(h.Drain());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(delivered) << delivered.message();
  EXPECT_FALSE(due) << "delivery clears the flag before the completion runs";
  EXPECT_TRUE(pending_before);
  EXPECT_FALSE(pending_after);
  EXPECT_FALSE(sock::IsConnectPending(handle));
}

TEST(TcpSocketConnect, UnownedSocketCannotConnect) {
  Harness h;
  sock::TcpSocket socket(h.io_, h.strand_);
  EXPECT_THROW(socket.Connect(sock::ProxyParams(), "127.0.0.1", 1,
                              [](const boost::system::error_code&,
                                 const boost::shared_ptr<sock::ConnectionBlock>&) {}),
               boost::bad_weak_ptr);
}

}  // namespace
