// KeepAlive round trips per second on loopback, one or 64 in flight: the client (framing,
// write pump, pending tables, delivery) beside a plain Asio client that exchanges the same
// 12-byte frames. Both talk to one echo server, whose echo of a KeepAlive frame is its reply;
// the ratio of the two rates is the client's overhead.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "client/client.h"
#include "support/fake_proxy/echo_server.h"

namespace {

using boost::asio::ip::tcp;

// Round trips per benchmark iteration, in batches of `window` requests in flight.
constexpr int kRoundTrips = 1024;

// A client whose event callbacks do nothing.
class QuietClient : public quarvex::client::Client {
 public:
  using Client::Client;
#define QUARVEX_QUIET_EVENT(Callback, event, parameters, arguments) \
  void Callback parameters override {}
  QUARVEX_CLIENT_EVENTS(QUARVEX_QUIET_EVENT, QUARVEX_QUIET_EVENT)
#undef QUARVEX_QUIET_EVENT
};

void ClientKeepAlive(benchmark::State& state) {
  const int window = static_cast<int>(state.range(0));
  fake_proxy::EchoServer echo;
  boost::asio::io_context io;
  const auto client = boost::make_shared<QuietClient>(io, boost::make_shared<std::recursive_mutex>());
  bool connected = false;
  client->Connect(sock::ProxyParams(), "127.0.0.1", echo.port(), false,
                  [&connected](const boost::system::error_code& error) { connected = !error; });
  while (!connected && io.run_one() != 0) {
  }
  if (!connected) {
    state.SkipWithError("connect failed");
    return;
  }
  int failures = 0;
  for (auto _ : state) {
    for (int done = 0; done < kRoundTrips; done += window) {
      int outstanding = window;
      for (int i = 0; i < window; ++i) {
        client->KeepAlive([&](std::chrono::nanoseconds, const quarvex::client::KEEPALIVERESPONSE& response) {
          failures += response.error.code != 0 ? 1 : 0;
          --outstanding;
        });
      }
      while (outstanding > 0) io.run_one();
    }
  }
  if (failures != 0) state.SkipWithError("a KeepAlive failed");
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
  client->Disconnect();
  io.poll();
}

void PlainKeepAlive(benchmark::State& state) {
  const int window = static_cast<int>(state.range(0));
  fake_proxy::EchoServer echo;
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), echo.port()));
  socket.set_option(tcp::no_delay(true));
  std::vector<uint8_t> out(static_cast<size_t>(window) * 12);
  std::vector<uint8_t> in(out.size());
  uint16_t sequence = 0;
  for (auto _ : state) {
    for (int done = 0; done < kRoundTrips; done += window) {
      for (int i = 0; i < window; ++i) {
        uint8_t* frame = out.data() + static_cast<size_t>(i) * 12;
        ++sequence;
        const std::array<uint8_t, 12> header = {0, 0, 0, 0, 0, 0, 0, 0, 27, 0, static_cast<uint8_t>(sequence & 0xff),
                                                static_cast<uint8_t>(sequence >> 8)};
        std::copy(header.begin(), header.end(), frame);
      }
      boost::asio::write(socket, boost::asio::buffer(out));
      boost::asio::read(socket, boost::asio::buffer(in));
      benchmark::DoNotOptimize(in.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

BENCHMARK(PlainKeepAlive)->Arg(1)->Arg(64)->UseRealTime();
BENCHMARK(ClientKeepAlive)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
