#pragma once
// A server's state as the subscription reply carries it, built the way a server would: one
// element in every list and every nested table present, from the values in sample_state.cpp
// (the constants below are the ones the tests check by name).

#include <cstdint>
#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace quarvex {
struct Recording;
struct SubscribeResponse;
}  // namespace quarvex

namespace quarvex::schema::testing {

inline constexpr uint64_t kRecordingToken = 0x1000000000000001;
inline constexpr uint64_t kJobToken = 0x2000000000000002;
inline constexpr uint64_t kJobSourceToken = 0x3000000000000003;
inline constexpr uint64_t kReceiverToken = 0x4000000000000004;
inline constexpr uint32_t kTrackId = 7;
inline constexpr uint64_t kActiveJob = kJobToken;

// A recording with one job, whose one source has one track, and one video track with two
// indexes, one codec index and one data snapshot. Built into `builder`, not finished.
flatbuffers::Offset<quarvex::Recording> BuildSampleRecording(flatbuffers::FlatBufferBuilder& builder);

// A finished SubscribeResponse body (no identifier, no size prefix) with every field set,
// apistate included, and one element in every list.
std::vector<uint8_t> BuildSampleSubscribeResponse();

// Reads every field of every table reachable from `response` through the generated accessors
// and folds the values into one number: the walk of a reader that takes in the whole state.
uint64_t WalkSubscribeResponse(const quarvex::SubscribeResponse& response);

// Reads every field of a recording and the tables below it, copying each text out once, as a
// reader that keeps the values would.
uint64_t ReadRecording(const quarvex::Recording& recording);

}  // namespace quarvex::schema::testing
