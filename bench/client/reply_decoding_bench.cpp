// A GetRecordings reply of 1,000 recordings decoded through the whole dispatch (routing,
// verification, conversion into records, hand-over) beside a loop that verifies the same body
// and reads every field of every recording, copying each text once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/time_reporter.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/verify.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/schema/sample_state.h"

namespace {

// Sets how many recordings the body holds, how many the decode must give back, and how many items
// each iteration counts for.
constexpr size_t kRecordings = 1000;
constexpr uint16_t kGetRecordings = 25;

// Built once, on the first call, and kept for the whole run, so both benchmarks read the same
// bytes.
const std::vector<uint8_t>& Body() {
  static const std::vector<uint8_t> body = [] {
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<quarvex::Recording>> recordings;
    for (size_t i = 0; i < kRecordings; ++i) recordings.push_back(quarvex::schema::testing::BuildSampleRecording(builder));
    builder.Finish(quarvex::CreateGetRecordingsResponse(builder, builder.CreateVector(recordings)));
    // The bytes are copied out because the builder frees its buffer when the lambda returns.
    return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
  }();
  return body;
}

void BM_DecodeGetRecordings(benchmark::State& state) {
  quarvex::client::testing::DispatchClient client;
  for (auto _ : state) {
    client.HandleMessage(false, false, kGetRecordings, 1, Body());
    // A reply that was refused or cut short would otherwise count as a fast decode. SkipWithError
    // does not leave the loop by itself, hence the break.
    if (client.getrecordingsrequests_.Records().back().second.recordings.size() != kRecordings) {
      state.SkipWithError("the reply did not decode");
      break;
    }
    // Emptied each round so that replies do not pile up over the iterations; this clearing is part
    // of the measured time.
    client.getrecordingsrequests_.Clear();
    client.completions_.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordings));
}

void BM_VerifyAndReadGetRecordings(benchmark::State& state) {
  for (auto _ : state) {
    const auto* root = quarvex::schema::ReadBody<quarvex::GetRecordingsResponse>(Body());
    uint64_t folded = 0;
    for (const quarvex::Recording* recording : *root->recordings()) {
      folded ^= quarvex::schema::testing::ReadRecording(*recording);
    }
    // Every recording's value is folded into one number that is handed over here, so the compiler
    // cannot drop the reads as unused.
    benchmark::DoNotOptimize(folded);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordings));
}

BENCHMARK(BM_DecodeGetRecordings);
BENCHMARK(BM_VerifyAndReadGetRecordings);

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::TimeReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns();
  // A benchmark filter may leave either one out, and at() throws on a missing name.
  if (ns.count("BM_DecodeGetRecordings") && ns.count("BM_VerifyAndReadGetRecordings")) {
    // One iteration is one reply, so this counts replies, not recordings: 2,000,000 ns per
    // iteration prints 500.
    std::printf("GetRecordings replies of %zu recordings decoded per second: %.0f\n", kRecordings,
                1e9 / ns.at("BM_DecodeGetRecordings"));
    // Baseline time over decode time: 1 ms against 2 ms prints 0.50.
    std::printf("decode / verify-and-read (speed ratio, higher is better): %.2f\n",
                ns.at("BM_VerifyAndReadGetRecordings") / ns.at("BM_DecodeGetRecordings"));
  }
  return 0;
}
