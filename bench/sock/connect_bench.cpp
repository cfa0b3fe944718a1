// Connects per second on loopback: a plain Asio connect (the baseline), the library's
// direct connect, and connects through a real squid (Digest) and a real microsocks.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/make_shared.hpp>

#include "sock/tcp_socket.h"
#include "support/fake_proxy/echo_server.h"
#include "support/real_proxy/microsocks.h"
#include "support/real_proxy/squid.h"

namespace {

using boost::asio::ip::tcp;

// The servers the benchmarks connect to. A null squid or microsocks means that it did not start;
// the benchmark that needs it checks for that and skips itself.
struct Peers {
  fake_proxy::EchoServer echo;
  std::unique_ptr<real_proxy::Squid> squid;
  std::unique_ptr<real_proxy::Microsocks> microsocks;
};
// Points at a local of main and is set just before the benchmarks run, so it may be used only from
// inside a benchmark.
Peers* peers = nullptr;

// Resets instead of the usual close, so that thousands of connects leave no TIME_WAIT.
void Abort(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

void BM_PlainAsioConnect(benchmark::State& state) {
  boost::asio::io_context io;
  const tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), peers->echo.port());
  for (auto _ : state) {
    tcp::socket socket(io);
    // Preset to an error because a default error_code means success: if the handler never ran, the
    // iteration would otherwise pass as a connect.
    boost::system::error_code result = boost::asio::error::would_block;
    socket.async_connect(endpoint, [&](const boost::system::error_code& e) { result = e; });
    // io.run() leaves the context stopped once it runs out of work, and without restart() the next
    // iteration's run() would return at once with its handler not called.
    io.restart();
    io.run();
    if (result) state.SkipWithError(result.message().c_str());
    Abort(socket);
  }
  // kIsRate divides the count by the elapsed time: 5000 iterations in 0.5 s are shown as 10000
  // connects/s.
  state.counters["connects/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// The loop shared by the direct and the proxied benchmarks, which differ only in `proxy`. The
// target is the same echo server as the baseline's, so the difference in time comes from the
// library and the proxy.
void Connects(benchmark::State& state, const sock::ProxyParams& proxy) {
  boost::asio::io_context io;
  sock::Strand strand = boost::asio::make_strand(io);
  for (auto _ : state) {
    auto socket = boost::make_shared<sock::TcpSocket>(io, strand);
    boost::system::error_code result = boost::asio::error::would_block;
    socket->Connect(proxy, "127.0.0.1", peers->echo.port(),
                    [&](const boost::system::error_code& e,
                        const boost::shared_ptr<sock::ConnectionBlock>&) { result = e; });
    io.restart();
    io.run();
    if (result) {
      state.SkipWithError(result.message().c_str());
      break;
    }
    Abort(socket->GetSocket());
  }
  state.counters["connects/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_DirectConnect(benchmark::State& state) { Connects(state, sock::ProxyParams()); }

void BM_SquidDigestConnect(benchmark::State& state) {
  if (!peers->squid) return state.SkipWithError("squid did not start");
  // The user name and password must match those main gives to the Squid constructor.
  Connects(state, sock::ProxyParams(1, "127.0.0.1", peers->squid->port(), false, "bench", "pw"));
}

void BM_MicrosocksConnect(benchmark::State& state) {
  if (!peers->microsocks) return state.SkipWithError("microsocks did not start");
  Connects(state,
           sock::ProxyParams(2, "127.0.0.1", peers->microsocks->port(), false, "bench", "pw"));
}

// Measured in real time, because much of a connect is spent waiting for the peer, which this
// thread's CPU time would leave out.
BENCHMARK(BM_PlainAsioConnect)->UseRealTime();
BENCHMARK(BM_DirectConnect)->UseRealTime();
BENCHMARK(BM_SquidDigestConnect)->UseRealTime();
BENCHMARK(BM_MicrosocksConnect)->UseRealTime();

// Prints each connect's cost relative to the plain Asio connect of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Without repetitions the single run counts; with them the separate runs are passed over and
      // their "mean" aggregate is taken instead.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!run.error_occurred && (single || run.aggregate_name == "mean")) {
        // function_name leaves out suffixes such as "/real_time", so Finalize can look the
        // baseline up by its bare function name.
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = times_.find("BM_PlainAsioConnect");
    // There is no baseline when a filter left it out or it failed; then no ratios are printed.
    if (base == times_.end() || base->second <= 0) return;
    for (const auto& [name, time] : times_) {
      // A connect of 150 us against a baseline of 50 us prints 3.00x; the baseline itself prints
      // 1.00x.
      std::printf("%-40s %8.2fx the plain Asio connect\n", name.c_str(), time / base->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Peers p;
  std::string why;
  p.squid = std::make_unique<real_proxy::Squid>("bench", "pw");
  if (!p.squid->Start(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    // Null is what the squid benchmark tests for, so a missing proxy costs only its own benchmark
    // and the others still run.
    p.squid.reset();
  }
  p.microsocks = std::make_unique<real_proxy::Microsocks>("bench", "pw");
  if (!p.microsocks->Start(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    p.microsocks.reset();
  }
  peers = &p;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
