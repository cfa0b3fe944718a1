// GetNumPendingControlStreams is read from any thread: another thread counts the four
// control-stream tables in a loop while two I/O threads add and remove their entries (run
// under ThreadSanitizer by scripts/tsan, where a count taken without the client mutex is a
// reported data race).
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/optional.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/fake_server/fake_server.h"
#include "support/io_threads/io_threads.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using Callback = Client::RequestCallback<CONTROLSTREAMRESPONSE>;

constexpr std::array<uint16_t, 4> kMessages = {16, 17, 18, 19};
constexpr int kRequestsPerKind = 150;

// One request of each control-stream kind; each waits in its own table.
const boost::optional<uint64_t> kNone;
const std::array<std::function<void(Client&, const Callback&)>, 4> kIssue = {
    [](Client& client, const Callback& callback) {
      client.ControlStream(7, 1, false, false, false, kNone, kNone, kNone, false, callback);
    },
    [](Client& client, const Callback& callback) { client.ControlStream2(7, 1, false, 0, callback); },
    [](Client& client, const Callback& callback) { client.ControlStream3(7, 1, callback); },
    [](Client& client, const Callback& callback) { client.ControlStream4(7, kNone, callback); },
};

TEST(PendingCount, ControlStreamsCountedFromAnotherThreadWhileTheTablesChange) {
  quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{.record = false});
  for (const uint16_t message : kMessages) server.Reply(message, Bytes{});
  boost::asio::io_context io;
  auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  quarvex::test::IoThreads threads(io);
  std::promise<boost::system::error_code> connected;
  client->Connect(sock::ProxyParams(), "127.0.0.1", server.port(), true,
                  [&connected](const boost::system::error_code& error) { connected.set_value(error); });
  std::future<boost::system::error_code> outcome = connected.get_future();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(outcome.get(), boost::system::error_code());

  // One chain per kind, started and continued on the I/O threads: each reply's callback
  // (which runs after its entry left the table) makes the next request of its kind.
  std::array<std::atomic<int>, 4> completed{};
  std::function<void(size_t)> next = [&](size_t kind) {
    kIssue[kind](*client, [&, kind](std::chrono::nanoseconds, const CONTROLSTREAMRESPONSE& response) {
      EXPECT_EQ(response.error.code, 0) << kMessages[kind];
      if (++completed[kind] < kRequestsPerKind) next(kind);
    });
  };
  std::atomic<bool> done{false};
  size_t most = 0;
  size_t reads = 0;
  std::thread reader([&] {
    while (!done) {
      most = std::max(most, client->GetNumPendingControlStreams());
      ++reads;
    }
  });
  for (size_t kind = 0; kind < kIssue.size(); ++kind) boost::asio::post(io, [&next, kind] { next(kind); });
  const bool finished = server.Await([&] {
    return std::all_of(completed.begin(), completed.end(), [](const std::atomic<int>& count) {
      return count.load() == kRequestsPerKind;
    });
  });
  done = true;
  reader.join();
  client->Disconnect();
  threads.Join();
  EXPECT_TRUE(finished);
  EXPECT_GT(reads, 0u);
  // One request of each kind at most is ever waiting.
  EXPECT_LE(most, kMessages.size());
  EXPECT_EQ(client->GetNumPendingControlStreams(), 0u);
}

}  // namespace
}  // namespace quarvex::client::testing
