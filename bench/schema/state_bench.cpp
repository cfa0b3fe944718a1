// What a subscriber pays to take in the server's state: verifying the subscription reply and
// reading every field of it, per KiB of body, beside a plain copy of the same bytes and the
// flatbuffers verifier alone.
#include <benchmark/benchmark.h>

#include "bench/time_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/schema/state_generated.h"
#include "client/schema/verify.h"
#include "support/schema/sample_state.h"

namespace {

using quarvex::schema::testing::BuildSampleSubscribeResponse;
using quarvex::schema::testing::WalkSubscribeResponse;

const std::vector<uint8_t>& Body() {
  static const std::vector<uint8_t> body = BuildSampleSubscribeResponse();
  return body;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Body().size()));
}

void BM_Memcpy(benchmark::State& state) {
  const auto& body = Body();
  std::vector<uint8_t> copy(body.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), body.data(), body.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// The library's verifier alone, without the check of vector element alignment.
void BM_FlatbuffersVerify(benchmark::State& state) {
  const auto& body = Body();
  for (auto _ : state) {
    flatbuffers::Verifier verifier(body.data(), body.size(), quarvex::schema::VerifierOptions());
    benchmark::DoNotOptimize(verifier.VerifyBuffer<quarvex::SubscribeResponse>(nullptr));
  }
  SetBytes(state);
}

void BM_Verify(benchmark::State& state) {
  const auto& body = Body();
  for (auto _ : state) benchmark::DoNotOptimize(quarvex::schema::VerifyBody<quarvex::SubscribeResponse>(body));
  SetBytes(state);
}

void BM_VerifyAndWalk(benchmark::State& state) {
  const auto& body = Body();
  for (auto _ : state) {
    const auto* response = quarvex::schema::ReadBody<quarvex::SubscribeResponse>(body);
    benchmark::DoNotOptimize(response ? WalkSubscribeResponse(*response) : 0);
  }
  SetBytes(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FlatbuffersVerify)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Verify)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_VerifyAndWalk)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::TimeReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;

  const double kib = double(Body().size()) / 1024.0;
  const auto& ns = reporter.ns();
  const auto memcpy_ns = ns.find("BM_Memcpy");
  std::printf("\nSubscribeResponse sample: %zu bytes\n", Body().size());
  for (const auto& [name, value] : ns) {
    std::printf("  %-18s %10.1f ns/KiB", name.c_str(), value / kib);
    if (memcpy_ns != ns.end() && memcpy_ns->second > 0) std::printf("  %8.1fx memcpy", value / memcpy_ns->second);
    std::printf("\n");
  }
  return 0;
}
