// The server-state writer with its reader: a state of 1,000 recordings written from records
// and read back into records, beside the plain flatbuffers work on the same tables (the
// generated Create functions fed the values directly; one verification and a walk through
// every field through the generated accessors).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <vector>

#include "bench/time_reporter.h"
#include "client/response_records.h"
#include "client/schema/state_generated.h"
#include "client/schema/verify.h"
#include "client/server_state.h"
#include "client/state_responses.h"
#include "support/schema/sample_state.h"

namespace {

constexpr int kRecordings = 1000;

// An empty vector still gives the field a value, where a zero offset would leave it absent. T
// appears in no parameter, so callers must name it.
template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> None(flatbuffers::FlatBufferBuilder& b) {
  return b.CreateVector(std::vector<flatbuffers::Offset<T>>{});
}

// The reply's required texts and lists, and the sample recording (one job with one source
// track, one track with two indexes, a codec index and a snapshot) 1,000 times.
void BuildPlain(flatbuffers::FlatBufferBuilder& b) {
  // Drops the last round's content but keeps the allocated memory, so a builder reused across
  // iterations does not allocate afresh each time.
  b.Clear();
  std::vector<flatbuffers::Offset<quarvex::Recording>> recordings;
  recordings.reserve(kRecordings);
  // Flatbuffers does not allow one table to be built inside another, so the recordings, then their
  // vector, are complete before the response is begun.
  for (int i = 0; i < kRecordings; ++i) recordings.push_back(quarvex::schema::testing::BuildSampleRecording(b));
  const auto recording_list = b.CreateVector(recordings);
  // One stored empty vector, which two fields of the response refer to.
  const auto texts = None<flatbuffers::String>(b);
  const quarvex::Version version(5, 2, 1234);
  // The nested calls all finish before CreateSubscribeResponse starts its table, as the builder
  // requires. The version is a struct stored inline, so it goes in by pointer and only has to live
  // until the call returns.
  const auto response = quarvex::CreateSubscribeResponse(
      b, b.CreateString("Quarvex NVR"), b.CreateString(""), b.CreateString("x86_64"), 0, b.CreateString(""),
      b.CreateString(""), &version, 0, texts, texts, None<quarvex::ONVIFUser>(b), None<quarvex::Group>(b),
      None<quarvex::User>(b), None<quarvex::File>(b), None<quarvex::Receiver>(b), recording_list,
      None<quarvex::LogMessage>(b));
  b.Finish(response);
}

// Serves the walk benchmark, the records in Payload() and the size that main prints.
const std::vector<uint8_t>& PlainBody() {
  static const std::vector<uint8_t> body = [] {
    flatbuffers::FlatBufferBuilder b;
    BuildPlain(b);
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  }();
  return body;
}

// The same state as records, read from the plain body.
const quarvex::SUBSCRIBEPAYLOAD& Payload() {
  // Decoding the plain body, rather than filling records by hand, makes both writers start from
  // the same values.
  static const quarvex::SUBSCRIBEPAYLOAD payload = [] {
    const quarvex::client::SUBSCRIBERESPONSE read = quarvex::client::DecodeSubscribeResponse(PlainBody());
    quarvex::SUBSCRIBEPAYLOAD result;
// The field list takes two macros; a plain assignment suits both kinds of entry, so the same one
// is passed twice. A field added to the list is copied without a change here.
#define QUARVEX_COPY(type, name) result.name = read.name;
    QUARVEX_SUBSCRIBE_STATE(QUARVEX_COPY, QUARVEX_COPY)
#undef QUARVEX_COPY
    return result;
  }();
  return payload;
}

void BM_PackSubscribeResponse(benchmark::State& state) {
  // Starts at 1 MiB, as in BM_PlainBuild, and outlives the iterations, so buffer growth weighs
  // alike on both writers. The loop resets nothing itself and relies on PackSubscribeResponse to
  // start the buffer anew.
  flatbuffers::FlatBufferBuilder b(1 << 20);
  for (auto _ : state) {
    Payload().PackSubscribeResponse(b);
    benchmark::DoNotOptimize(b.GetBufferPointer());
  }
}

void BM_PlainBuild(benchmark::State& state) {
  flatbuffers::FlatBufferBuilder b(1 << 20);
  for (auto _ : state) {
    BuildPlain(b);
    benchmark::DoNotOptimize(b.GetBufferPointer());
  }
}

// Reads what the record writer produced, not the plain body, so the count check covers the round
// trip. Packing happens once, before the timed loop.
void BM_DecodeSubscribeResponse(benchmark::State& state) {
  flatbuffers::FlatBufferBuilder b;
  Payload().PackSubscribeResponse(b);
  const std::vector<uint8_t> body(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  for (auto _ : state) {
    quarvex::client::SUBSCRIBERESPONSE read = quarvex::client::DecodeSubscribeResponse(body);
    if (read.recordings.size() != kRecordings) state.SkipWithError("the state did not read back");
    benchmark::DoNotOptimize(read);
  }
}

void BM_VerifyAndWalk(benchmark::State& state) {
  // Fetched before the loop, so that building the body on first use stays out of the timing.
  const std::vector<uint8_t>& body = PlainBody();
  for (auto _ : state) {
    const auto* root = quarvex::schema::ReadBody<quarvex::SubscribeResponse>(body);
    if (root == nullptr) state.SkipWithError("the plain body did not verify");
    benchmark::DoNotOptimize(quarvex::schema::testing::WalkSubscribeResponse(*root));
  }
}

// Keep one unit for all four, so that their console rows compare directly.
BENCHMARK(BM_PackSubscribeResponse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeSubscribeResponse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyAndWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::TimeReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns();
  // A benchmark that was filtered out counts as 0, and ratio then prints 0.00 instead of dividing
  // by zero.
  const auto at = [&](const char* name) { return ns.count(name) ? ns.at(name) : 0.0; };
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("state of %d recordings, %zu bytes\n", kRecordings, PlainBody().size());
  std::printf("write / plain build: %.2f\n", ratio(at("BM_PackSubscribeResponse"), at("BM_PlainBuild")));
  std::printf("read into records / verify and walk: %.2f\n",
              ratio(at("BM_DecodeSubscribeResponse"), at("BM_VerifyAndWalk")));
  // Adds the times before dividing, so the slower half weighs more: writing 300 against 200 and
  // reading 900 against 400 give 1.50 and 2.25 apart, but 1200 / 600 = 2.00 together. It is
  // meaningful only when all four have run; lower is better, as in the two ratios above.
  std::printf("write and read back / plain build, verify and walk: %.2f\n",
              ratio(at("BM_PackSubscribeResponse") + at("BM_DecodeSubscribeResponse"),
                    at("BM_PlainBuild") + at("BM_VerifyAndWalk")));
  return 0;
}
