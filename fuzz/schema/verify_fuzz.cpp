// Verifies arbitrary bytes as the root tables a client receives, and reads every body that
// verified: a verified body must never lead a reader outside its bytes or to a misaligned
// value.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "client/schema/state_generated.h"
#include "client/schema/streams_generated.h"
#include "client/schema/verify.h"
#include "support/schema/sample_state.h"

namespace {

using quarvex::schema::ReadBody;

// Reads below are folded into this volatile, so the optimizer cannot drop the loads that the
// sanitizers are to check. It is unsigned, so the sums wrap without undefined behaviour.
volatile uint64_t sink;

template <typename T>
void Use(const flatbuffers::Vector<T>* vector) {
  // An absent optional field comes back as null, which is valid in a verified body.
  if (!vector) return;
  for (auto element : *vector) {
    // Elements of other types are still fetched by the loop, but not added.
    if constexpr (std::is_arithmetic_v<decltype(element)>) sink = sink + uint64_t(element);
  }
}

void Use(const flatbuffers::String* text) {
  // The index size() is the terminator just past the text, so this checks that the zero byte
  // c_str() relies on also lies inside the body.
  if (text) sink = sink + text->size() + uint8_t(text->c_str()[text->size()]);
}

void ReadRecordings(const flatbuffers::Vector<flatbuffers::Offset<quarvex::Recording>>* recordings) {
  if (!recordings) return;
  for (const auto* recording : *recordings) {
    Use(recording->name());
    // Copies the bits because arbitrary input can hold a NaN or a huge value, whose conversion to
    // an integer would be undefined.
    if (recording->latlong()) sink = sink + std::bit_cast<uint64_t>(recording->latlong()->latitude());
    if (!recording->tracks()) continue;
    for (const auto* track : *recording->tracks()) {
      if (track->indices()) {
        for (const auto* index : *track->indices()) sink = sink + index->first() + index->second();
      }
      if (track->totaltrackdata()) {
        for (const auto* snapshot : *track->totaltrackdata()) sink = sink + snapshot->first();
      }
      Use(track->files());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> body(data, size);
  // Separate ifs rather than an else chain: the same bytes are tried as each root type, and may
  // verify as more than one.
  if (const auto* r = ReadBody<quarvex::SubscribeResponse>(body)) {
    sink = sink + quarvex::schema::testing::WalkSubscribeResponse(*r);
  }
  if (const auto* r = ReadBody<quarvex::GetStateResponse>(body)) {
    Use(r->name());
    ReadRecordings(r->recordings());
    if (r->latlong()) sink = sink + std::bit_cast<uint64_t>(r->latlong()->longitude());
  }
  if (const auto* r = ReadBody<quarvex::GetRecordingsResponse>(body)) ReadRecordings(r->recordings());
  if (const auto* r = ReadBody<quarvex::GetFilesResponse>(body)) {
    for (const auto* file : *r->files()) Use(file->path());
  }
  if (const auto* r = ReadBody<quarvex::ErrorResponse>(body)) {
    sink = sink + r->code();
    Use(r->text());
  }
  if (const auto* r = ReadBody<quarvex::LogMessage>(body)) {
    sink = sink + r->time() + uint8_t(r->severity());
    Use(r->message());
  }
  if (const auto* r = ReadBody<quarvex::TrackSetData>(body)) {
    if (r->indices()) {
      for (const auto* index : *r->indices()) sink = sink + index->second();
    }
  }
  if (const auto* r = ReadBody<quarvex::H264Frame>(body)) {
    sink = sink + r->timestamp() + uint64_t(r->sequence());
    Use(r->signature());
    Use(r->offsets());
  }
  // Findings show as sanitizer reports, not through this result; bytes that verify as nothing end
  // here too.
  return 0;
}
