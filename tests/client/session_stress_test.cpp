// Disconnect and Connect from the main thread, a few hundred times, while two threads run the
// I/O context and the server pushes frames: every connect callback runs once, every request
// ends, and nothing touches a session's socket or buffers from two threads at once; Connect on
// one thread while another disconnects or requests; and reconnects from request callbacks on
// those threads (these tests are meant for the ThreadSanitizer build too, scripts/tsan).
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/fake_server/fake_server.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

constexpr uint16_t kKeepAlive = 27;
constexpr int kRounds = 300;

TEST(SessionStress, DisconnectAndConnectWhileFramesArriveOnTwoThreads) {
  quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{.record = false});
  server.Reply(kKeepAlive, Bytes{});
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
  std::atomic<bool> done{false};
  std::atomic<size_t> observed{0};
  // Reads the control-stream count under the client's lock while the sweeps run.
  std::thread reader([&] {
    while (!done) observed += client->GetNumPendingControlStreams();
  });

  int connected = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto outcome = std::make_shared<std::promise<boost::system::error_code>>();
    std::future<boost::system::error_code> result = outcome->get_future();
    client->Connect(sock::ProxyParams(), "127.0.0.1", server.port(), true,
                    [calls, outcome](const boost::system::error_code& error) {
                      if (++*calls == 1) outcome->set_value(error);
                    });
    // Every third round disconnects while the connect may still be in flight.
    if (round % 3 != 0) {
      ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
    }
    std::vector<boost::unique_future<KEEPALIVERESPONSE>> requests;
    for (int i = 0; i < 3; ++i) requests.push_back(client->KeepAlive());
    server.Send(std::vector<Frame>(4, Frame{8000, 0, Bytes(20, 1)}));
    client->Disconnect();
    // The sweep ended every request that its reply had not ended first.
    for (auto& request : requests) {
      ASSERT_TRUE(request.is_ready()) << round;
      const uint16_t code = request.get().error.code;
      EXPECT_TRUE(code == 0 || code == 10) << round << ": " << code;
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
    if (!result.get()) ++connected;
    EXPECT_EQ(calls->load(), 1) << round;
  }
  done = true;
  reader.join();
  EXPECT_GT(connected, kRounds / 2);
  EXPECT_EQ(observed.load(), 0u);
  client->Disconnect();
  work.reset();
  for (std::thread& thread : threads) thread.join();
  const boost::weak_ptr<RecordingClient> weak = client;
  client.reset();
  EXPECT_TRUE(weak.expired());
}

// Connect in a loop on this thread while another thread disconnects, or makes a KeepAlive,
// every 100 microseconds, and two threads run the I/O context. The start of each connect (the
// socket's connect, or the resolution of a name: "127.1" goes through the resolver) runs on
// the strand like the close, so nothing touches a socket or resolver from two threads at once
// (ThreadSanitizer reports it otherwise); a request made while a connect is in flight waits
// for the upgrade, so the upgrade request is the first thing every connection carries; every
// connect reports once, and every request ends with its reply or code 10.
TEST(SessionStress, ConnectOnOneThreadWhileAnotherDisconnectsOrRequests) {
  constexpr int kConnects = 120;
  const boost::system::error_code aborted = boost::system::errc::make_error_code(boost::system::errc::connection_aborted);
  for (const std::string host : {"127.0.0.1", "127.1"}) {
    for (const bool disconnect : {true, false}) {
      SCOPED_TRACE(host + (disconnect ? " disconnect" : " keep-alive"));
      quarvex::test::FakeServer server;
      server.Reply(kKeepAlive, Bytes{});
      boost::asio::io_context io;
      auto work = boost::asio::make_work_guard(io);
      auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
      std::vector<std::thread> threads;
      for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
      std::atomic<bool> done{false};
      std::vector<boost::unique_future<KEEPALIVERESPONSE>> requests;
      std::thread other([&] {
        while (!done) {
          if (disconnect) {
            client->Disconnect();
          } else {
            requests.push_back(client->KeepAlive());
          }
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      });
      int connected = 0;
      for (int round = 0; round < kConnects; ++round) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto outcome = std::make_shared<std::promise<boost::system::error_code>>();
        std::future<boost::system::error_code> result = outcome->get_future();
        client->Connect(sock::ProxyParams(), host, server.port(), true,
                        [calls, outcome](const boost::system::error_code& error) {
                          if (++*calls == 1) outcome->set_value(error);
                        });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
        const boost::system::error_code error = result.get();
        EXPECT_TRUE(!error || error == aborted) << round << ": " << error.message();
        connected += error ? 0 : 1;
        EXPECT_EQ(calls->load(), 1) << round;
      }
      done = true;
      other.join();
      client->Disconnect();
      for (auto& request : requests) {
        ASSERT_TRUE(request.is_ready());
        const uint16_t code = request.get().error.code;
        EXPECT_TRUE(code == 0 || code == 10) << code;
      }
      if (!disconnect) {
        EXPECT_EQ(connected, kConnects);
      }
      for (size_t i = 0; i < server.ConnectionCount(); ++i) {
        const std::string upgrade = server.Connection(i).upgrade_request;
        if (!upgrade.empty()) {
          EXPECT_EQ(upgrade.rfind("GET /quarvex HTTP/1.1\r\n", 0), 0u) << i;
        }
      }
      work.reset();
      for (std::thread& thread : threads) thread.join();
    }
  }
}

// A request callback, which runs under the client mutex, reconnects; the new connect's
// completion is delivered on either I/O thread while the next round's callbacks run. The
// socket library takes its connection block's lock only to deliver, before the client mutex,
// so the two are taken in one order (ThreadSanitizer reports an inversion otherwise). Each
// reconnect is delivered once and carries the next request.
TEST(SessionStress, RequestCallbacksReconnectOnTwoIoThreads) {
  constexpr int kReconnects = 40;
  quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{.record = false});
  server.Reply(kKeepAlive, Bytes{});
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
  const uint16_t port = server.port();
  const boost::weak_ptr<RecordingClient> weak = client;
  // Connects from a request callback when `from_callback`, else from this thread; the
  // future holds the first outcome, `calls` counts them all.
  const auto connect = [&](bool from_callback, std::atomic<int>& calls) {
    auto outcome = std::make_shared<std::promise<boost::system::error_code>>();
    auto deliver = [&calls, outcome](const boost::system::error_code& error) {
      if (++calls == 1) outcome->set_value(error);
    };
    if (!from_callback) {
      client->Connect(sock::ProxyParams(), "127.0.0.1", port, true, deliver);
    } else {
      client->KeepAlive([weak, port, deliver](std::chrono::nanoseconds, const KEEPALIVERESPONSE& response) {
        EXPECT_EQ(response.error.code, 0);
        if (const auto locked = weak.lock()) locked->Connect(sock::ProxyParams(), "127.0.0.1", port, true, deliver);
      });
    }
    return outcome->get_future();
  };
  std::vector<std::atomic<int>> calls(kReconnects + 1);
  std::future<boost::system::error_code> first = connect(false, calls[0]);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(first.get(), boost::system::error_code());
  for (int round = 1; round <= kReconnects; ++round) {
    std::future<boost::system::error_code> result = connect(true, calls[round]);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
    EXPECT_EQ(result.get(), boost::system::error_code()) << round;
  }
  boost::unique_future<KEEPALIVERESPONSE> last = client->KeepAlive();
  ASSERT_TRUE(server.Await([&] { return last.is_ready(); }));
  EXPECT_EQ(last.get().error.code, 0);
  client->Disconnect();
  work.reset();
  for (std::thread& thread : threads) thread.join();
  for (int round = 0; round <= kReconnects; ++round) EXPECT_EQ(calls[round].load(), 1) << round;
  client.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quarvex::client::testing
