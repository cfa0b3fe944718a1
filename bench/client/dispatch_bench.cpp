// The receive dispatch's cost: server-log events handled per second through the whole
// dispatch (routing, aligned copy, verification, copy into the callback's arguments) beside a
// loop that only verifies and reads the same bodies with flatbuffers; and the inflation of a
// server-state body into the reusable buffer beside one plain zlib uncompress.
#include <benchmark/benchmark.h>

#include "bench/time_reporter.h"
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "client/schema/common_generated.h"
#include "client/schema/verify.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/dispatch_client/state_bodies.h"

namespace {

using quarvex::client::testing::Bytes;

constexpr uint16_t kServerLogMessage = 8039;
constexpr size_t kBodies = 64;

// Log lines of realistic lengths, each at the offset behind a 12-byte header.
const std::vector<Bytes>& Frames() {
  static const std::vector<Bytes> frames = [] {
    std::vector<Bytes> result;
    for (size_t i = 0; i < kBodies; ++i) {
      const Bytes body = quarvex::client::testing::LogBody(
          1700000000000ull + i, static_cast<uint8_t>(i % 6),
          "Recording " + std::to_string(i) + " switched to its fallback receiver after " + std::string(i % 40, 'x'));
      Bytes frame(12, 0);
      frame.insert(frame.end(), body.begin(), body.end());
      result.push_back(std::move(frame));
    }
    return result;
  }();
  return frames;
}

void BM_DispatchServerLog(benchmark::State& state) {
  quarvex::client::testing::DispatchClient client;
  client.serverlog_.reserve(kBodies);
  for (auto _ : state) {
    for (const Bytes& frame : Frames()) {
      client.HandleMessage(false, false, kServerLogMessage, 0, frame.data() + 12, frame.size() - 12);
    }
    client.serverlog_.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBodies));
}

// The baseline: verify each body in place and copy its three values out.
void BM_VerifyAndReadServerLog(benchmark::State& state) {
  for (auto _ : state) {
    for (const Bytes& frame : Frames()) {
      const std::span<const uint8_t> body(frame.data() + 12, frame.size() - 12);
      flatbuffers::Verifier verifier(body.data(), body.size(), quarvex::schema::VerifierOptions());
      if (!verifier.VerifyBuffer<quarvex::LogMessage>(nullptr)) continue;
      const auto* line = flatbuffers::GetRoot<quarvex::LogMessage>(body.data());
      std::string message(line->message()->c_str(), line->message()->size());
      benchmark::DoNotOptimize(line->time());
      benchmark::DoNotOptimize(line->severity());
      benchmark::DoNotOptimize(message);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBodies));
}

const Bytes& StatePlain() {
  static const Bytes plain = [] {
    quarvex::client::testing::StateOptions options;
    options.log_lines = 1000;  // a server's recent log makes most of a real reply
    return quarvex::client::testing::BuildSubscribeBody(options);
  }();
  return plain;
}

const Bytes& StateCompressed() {
  static const Bytes compressed = quarvex::client::testing::Deflate(StatePlain());
  return compressed;
}

void BM_InflateStream(benchmark::State& state) {
  quarvex::client::InflateStream stream;
  for (auto _ : state) {
    auto body = stream.Inflate(StateCompressed().data(), StateCompressed().size());
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StatePlain().size()));
}

void BM_ZlibUncompress(benchmark::State& state) {
  Bytes out(StatePlain().size());
  for (auto _ : state) {
    uLongf length = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &length, StateCompressed().data(), StateCompressed().size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StatePlain().size()));
}

BENCHMARK(BM_DispatchServerLog);
BENCHMARK(BM_VerifyAndReadServerLog);
BENCHMARK(BM_InflateStream);
BENCHMARK(BM_ZlibUncompress);

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::TimeReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns();
  const auto ratio = [&](const char* a, const char* b) {
    return ns.count(a) && ns.count(b) && ns.at(b) > 0 ? ns.at(a) / ns.at(b) : 0.0;
  };
  if (ns.count("BM_DispatchServerLog")) {
    std::printf("server-log events per second through the dispatch: %.0f\n",
                double(kBodies) * 1e9 / ns.at("BM_DispatchServerLog"));
  }
  std::printf("dispatch / verify-and-read: %.2f\n", ratio("BM_DispatchServerLog", "BM_VerifyAndReadServerLog"));
  std::printf("inflate stream / zlib uncompress (%zu bytes from %zu): %.2f\n", StatePlain().size(),
              StateCompressed().size(), ratio("BM_InflateStream", "BM_ZlibUncompress"));
  return 0;
}
