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
#include <stop_token>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/fake_server/fake_server.h"
#include "support/io_threads/io_threads.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

constexpr uint16_t kKeepAlive = 27;
constexpr int kRounds = 300;

// A connect's completion: counts its calls, and hands the first one's error to `result`.
struct Completion {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::promise<boost::system::error_code>> first =
      std::make_shared<std::promise<boost::system::error_code>>();
  std::future<boost::system::error_code> result = first->get_future();

  Client::ConnectCallback Callback() const {
    return [calls = calls, first = first](const boost::system::error_code& error) {
      if (++*calls == 1) first->set_value(error);
    };
  }
};

TEST(SessionStress, DisconnectAndConnectWhileFramesArriveOnTwoThreads) {
  quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{.record = false});
  server.Reply(kKeepAlive, Bytes{});
  boost::asio::io_context io;
  auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  quarvex::test::IoThreads threads(io);
  std::atomic<size_t> observed{0};
  // Reads the control-stream count under the client's lock while the sweeps run.
  std::jthread reader([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) observed += client->GetNumPendingControlStreams();
  });

  int connected = 0;
  for (int round = 0; round < kRounds; ++round) {
    Completion connect;
    client->Connect(sock::ProxyParams(), "127.0.0.1", server.port(), true, connect.Callback());
    // Every third round disconnects while the connect may still be in flight.
    if (round % 3 != 0) {
      ASSERT_EQ(connect.result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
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
    ASSERT_EQ(connect.result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
    if (!connect.result.get()) ++connected;
    EXPECT_EQ(connect.calls->load(), 1) << round;
  }
  reader.request_stop();
  reader.join();
  EXPECT_GT(connected, kRounds / 2);
  EXPECT_EQ(observed.load(), 0u);
  client->Disconnect();
  threads.Join();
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
      auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
      quarvex::test::IoThreads threads(io);
      std::vector<boost::unique_future<KEEPALIVERESPONSE>> requests;
      std::jthread other([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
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
        Completion connect;
        client->Connect(sock::ProxyParams(), host, server.port(), true, connect.Callback());
        ASSERT_EQ(connect.result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
        const boost::system::error_code error = connect.result.get();
        EXPECT_TRUE(!error || error == aborted) << round << ": " << error.message();
        connected += error ? 0 : 1;
        EXPECT_EQ(connect.calls->load(), 1) << round;
      }
      other.request_stop();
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
      threads.Join();
    }
  }
}

// A request callback, which runs under the client mutex, reconnects; the new connect's
// completion is delivered on either I/O thread while the next round's callbacks run. The
// socket library holds no lock of its own while it delivers, so no lock is ever taken on both
// sides of the client mutex (ThreadSanitizer reports an inversion otherwise). Each reconnect
// is delivered once and carries the next request.
TEST(SessionStress, RequestCallbacksReconnectOnTwoIoThreads) {
  constexpr int kReconnects = 40;
  quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{.record = false});
  server.Reply(kKeepAlive, Bytes{});
  boost::asio::io_context io;
  auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  quarvex::test::IoThreads threads(io);
  const uint16_t port = server.port();
  const boost::weak_ptr<RecordingClient> weak = client;
  // Connects from a request callback when `from_callback`, else from this thread.
  const auto connect = [&](bool from_callback, const Completion& completion) {
    const Client::ConnectCallback deliver = completion.Callback();
    if (!from_callback) {
      client->Connect(sock::ProxyParams(), "127.0.0.1", port, true, deliver);
    } else {
      client->KeepAlive([weak, port, deliver](std::chrono::nanoseconds, const KEEPALIVERESPONSE& response) {
        EXPECT_EQ(response.error.code, 0);
        if (const auto locked = weak.lock()) locked->Connect(sock::ProxyParams(), "127.0.0.1", port, true, deliver);
      });
    }
  };
  std::vector<Completion> completions(kReconnects + 1);
  connect(false, completions[0]);
  ASSERT_EQ(completions[0].result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(completions[0].result.get(), boost::system::error_code());
  for (int round = 1; round <= kReconnects; ++round) {
    connect(true, completions[round]);
    std::future<boost::system::error_code>& result = completions[round].result;
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << round;
    EXPECT_EQ(result.get(), boost::system::error_code()) << round;
  }
  boost::unique_future<KEEPALIVERESPONSE> last = client->KeepAlive();
  ASSERT_TRUE(server.Await([&] { return last.is_ready(); }));
  EXPECT_EQ(last.get().error.code, 0);
  client->Disconnect();
  threads.Join();
  for (int round = 0; round <= kReconnects; ++round) EXPECT_EQ(completions[round].calls->load(), 1) << round;
  client.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quarvex::client::testing
