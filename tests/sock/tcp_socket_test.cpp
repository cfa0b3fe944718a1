#include "sock/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_proxy/echo_server.h"
#include "support/io_threads/io_threads.h"
#include "support/watchdog/watchdog.h"
#include "tests/sock/connect_harness.h"

namespace {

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
    const auto handle = socket->Connect(sock::ProxyParams(), host, echo.port(), h.Record(outcome));
    EXPECT_TRUE(sock::IsConnectPending(handle));
    ASSERT_TRUE(h.RunUntil([&] { return outcome.calls > 0; })) << host;
    h.Drain(std::chrono::milliseconds(50));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_EQ(outcome.block, handle.lock());
    EXPECT_FALSE(outcome.connected_seen);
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

TEST(TcpSocketConnect, InvalidSettingsFailInsideConnect) {
  const sock::ProxyParams invalid[] = {
      {1, "", 3128, false, "", ""}, {2, "proxy", 0, false, "", ""}, {7, "proxy", 1, false, "", ""}};
  for (const auto& proxy : invalid) {
    Harness h;
    auto socket = h.MakeSocket();
    Outcome outcome;
    const auto handle = socket->Connect(proxy, "127.0.0.1", 80, h.Record(outcome));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, boost::system::error_code(EINVAL, boost::system::generic_category()));
    EXPECT_FALSE(outcome.block);
    EXPECT_TRUE(handle.expired());
    EXPECT_FALSE(sock::IsConnectPending(handle));
    EXPECT_TRUE(h.Drain());
    EXPECT_EQ(outcome.calls, 1);
  }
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
        block->connected_ = true;  // reused as the caller's own one-shot guard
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
// never connected. The proxies are the echo server, whose answers fail both handshakes.
TEST(TcpSocketThreads, ConnectAndCloseOnTwoThreads) {
  constexpr int kRounds = 100;
  fake_proxy::EchoServer echo;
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
               {"http", sock::ProxyParams(1, "127.1", echo.port(), false, "", ""), "127.0.0.1"},
               {"socks5", sock::ProxyParams(2, "127.0.0.1", echo.port(), false, "", ""), "127.1"}};
  for (const auto& kind : kinds) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << kind.name << " round " << round);
      auto socket = boost::make_shared<sock::TcpSocket>(io, strand);
      auto calls = std::make_shared<std::atomic<int>>(0);
      auto outcome = std::make_shared<std::promise<boost::system::error_code>>();
      std::future<boost::system::error_code> result = outcome->get_future();
      std::promise<void> go;
      std::shared_future<void> start = go.get_future().share();
      std::thread closer([socket, start] {
        start.wait();
        socket->Close();
      });
      go.set_value();
      socket->Connect(kind.proxy, kind.host, echo.port(),
                      [calls, outcome](const boost::system::error_code& error,
                                       const boost::shared_ptr<sock::ConnectionBlock>&) {
                        if (++*calls == 1) outcome->set_value(error);
                      });
      closer.join();
      ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      const boost::system::error_code error = result.get();
      if (kind.proxy.type_ == 0) {
        EXPECT_TRUE(!error || error == boost::asio::error::operation_aborted) << error.message();
      }
      // Whatever the order, the socket ends closed.
      std::promise<bool> open;
      boost::asio::post(strand, [socket, &open] { open.set_value(socket->GetSocket().is_open()); });
      EXPECT_FALSE(open.get_future().get());
      EXPECT_EQ(calls->load(), 1);
    }
  }
  threads.Join();
}

// A cancel or a look at the handle from another thread while the completion runs returns at
// once: delivery has begun, so the cancel changes nothing and the connect is no longer pending.
// (A completion may wait, as the protocol client's does, for a lock that such a thread holds.)
TEST(TcpSocketConnect, HandleUseDuringTheCompletionReturnsAtOnce) {
  fake_proxy::EchoServer echo;
  Harness h;
  auto socket = h.MakeSocket();
  int calls = 0;
  boost::system::error_code delivered;
  bool pending = true;
  boost::weak_ptr<sock::ConnectionBlock> handle;
  handle = socket->Connect(sock::ProxyParams(), "127.0.0.1", echo.port(),
                           [&](const boost::system::error_code& error, const boost::shared_ptr<sock::ConnectionBlock>&) {
                             std::thread other([&] {
                               quarvex::test::Watchdog watchdog(std::chrono::seconds(30),
                                                                "the handle used during the completion");
                               pending = sock::IsConnectPending(handle);
                               sock::CancelConnect(handle);
                             });
                             other.join();
                             delivered = error;
                             ++calls;
                           });
  ASSERT_TRUE(h.RunUntil([&] { return calls > 0; }));
  EXPECT_TRUE(h.Drain());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(delivered) << delivered.message();
  EXPECT_FALSE(pending);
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
