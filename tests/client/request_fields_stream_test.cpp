// Request rows: streams and searches. Zero scalars, false flags, floats equal to 0.0 (also
// -0.0) and empty optionals are left out.
#include <cstdint>

#include <boost/optional/optional.hpp>

#include "client/schema/searches_generated.h"
#include "client/schema/streams_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// Default construction leaves the optional empty, which is different at the call from one holding
// 0, although the rows below expect both to leave the field out.
const boost::optional<uint64_t> kNone;

// A row gives its name, the message number, the call to make, the verifier for the body, the
// voffsets that must be present and, where values matter, a check on the body. FlatBuffers numbers
// voffsets from 4 in steps of 2, so {4, 6} means the first two fields of the table and {} a table
// with no field set. The list shows presence alone; two arguments of one type that change places
// could leave it the same, which is why the full rows also read values back.
const RequestRow kStreamRows[] = {
    {"ControlStreamTokenAlone", 16,
     QUARVEX_REQUEST_CALL(ControlStream, 9, 0, false, false, false, kNone, kNone, kNone, false),
     VerifierOf<quarvex::ControlStreamRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::ControlStreamRequest>(body)->token(), 9u); }},
    // An optional holding 0 gives the body of an empty one.
    {"ControlStreamOptionalsHoldingZero", 16,
     QUARVEX_REQUEST_CALL(ControlStream, 9, 0, false, false, false, boost::optional<uint64_t>(0),
                          boost::optional<uint64_t>(0), boost::optional<uint64_t>(0), false),
     VerifierOf<quarvex::ControlStreamRequest>(), {4}},
    {"ControlStreamFull", 16,
     QUARVEX_REQUEST_CALL(ControlStream, 1, 2, true, true, true, boost::optional<uint64_t>(3),
                          boost::optional<uint64_t>(4), boost::optional<uint64_t>(0xFFFFFFFFFFFFFFFF), true),
     VerifierOf<quarvex::ControlStreamRequest>(), {4, 6, 8, 10, 12, 14, 16, 18, 20},
     [](const uint8_t* body) {
       // The two integers and the first two optionals carry 1, 2, 3 and 4, so a value landing in a
       // neighbour's field is caught here, where the voffset list would still match.
       const auto* request = Root<quarvex::ControlStreamRequest>(body);
       EXPECT_EQ(request->token(), 1u);
       EXPECT_EQ(request->playrequestindex(), 2u);
       // With all the flags true this line shows only that none is lost. Which argument reaches
       // which flag is narrowed down by the row after this one, where the second flag alone is set
       // and voffset 10 must be the one present.
       EXPECT_TRUE(request->option1() && request->option2() && request->option3() && request->option4());
       EXPECT_EQ(request->optionalvalue1(), 3u);
       EXPECT_EQ(request->optionalvalue2(), 4u);
       // The largest 64-bit value fails the comparison if any step narrows it to 32 bits, and it
       // shows that no value is reserved to mean an empty optional.
       EXPECT_EQ(request->optionalvalue3(), 0xFFFFFFFFFFFFFFFFu);
     }},
    // Each flag and optional in its own field: only the second flag and the second optional.
    {"ControlStreamSecondFlagAndOptional", 16,
     QUARVEX_REQUEST_CALL(ControlStream, 0, 0, false, true, false, kNone, boost::optional<uint64_t>(7), kNone,
                          false),
     VerifierOf<quarvex::ControlStreamRequest>(), {10, 16},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::ControlStreamRequest>(body)->optionalvalue2(), 7u); }},
    {"ControlStream2Zero", 17, QUARVEX_REQUEST_CALL(ControlStream2, 0, 0, false, 0),
     VerifierOf<quarvex::ControlStream2Request>(), {}},
    {"ControlStream2", 17, QUARVEX_REQUEST_CALL(ControlStream2, 1, 2, true, 3),
     VerifierOf<quarvex::ControlStream2Request>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       // The flag sits between two integers and another one follows it, so 1, 2, true and 3 have
       // to come back from voffsets 4, 6, 8 and 10 in argument order.
       const auto* request = Root<quarvex::ControlStream2Request>(body);
       EXPECT_EQ(request->token(), 1u);
       EXPECT_EQ(request->playrequestindex(), 2u);
       EXPECT_TRUE(request->option1());
       EXPECT_EQ(request->value1(), 3u);
     }},
    {"ControlStream3Zero", 18, QUARVEX_REQUEST_CALL(ControlStream3, 0, 0),
     VerifierOf<quarvex::ControlStream3Request>(), {}},
    {"ControlStream3", 18, QUARVEX_REQUEST_CALL(ControlStream3, 1, 2), VerifierOf<quarvex::ControlStream3Request>(),
     {4, 6},
     [](const uint8_t* body) {
       // Swapped arguments would still fill voffsets 4 and 6, so only the different values 1 and 2
       // can tell the token from the index.
       EXPECT_EQ(Root<quarvex::ControlStream3Request>(body)->token(), 1u);
       EXPECT_EQ(Root<quarvex::ControlStream3Request>(body)->playrequestindex(), 2u);
     }},
    {"ControlStream4Empty", 19, QUARVEX_REQUEST_CALL(ControlStream4, 0, kNone),
     VerifierOf<quarvex::ControlStream4Request>(), {}},
    {"ControlStream4WithoutIndex", 19, QUARVEX_REQUEST_CALL(ControlStream4, 9, kNone),
     VerifierOf<quarvex::ControlStream4Request>(), {4}},
    {"ControlStream4", 19, QUARVEX_REQUEST_CALL(ControlStream4, 9, boost::optional<uint64_t>(5)),
     VerifierOf<quarvex::ControlStream4Request>(), {4, 6},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::ControlStream4Request>(body)->optionalvalue1(), 5u); }},
    {"CreateStreamTrackZero", 20, QUARVEX_REQUEST_CALL(CreateStream, 8, 0), VerifierOf<quarvex::CreateStreamRequest>(),
     {4}},
    {"CreateStream", 20, QUARVEX_REQUEST_CALL(CreateStream, 8, 0xFFFFFFFF), VerifierOf<quarvex::CreateStreamRequest>(),
     {4, 6},
     [](const uint8_t* body) {
       // The row above passes the same token with track 0 and expects voffset 4 alone, so a track
       // of 0 reads the same as one never written.
       EXPECT_EQ(Root<quarvex::CreateStreamRequest>(body)->recordingtoken(), 8u);
       // This is the largest 32-bit value; it must come back unsigned and whole.
       EXPECT_EQ(Root<quarvex::CreateStreamRequest>(body)->trackid(), 0xFFFFFFFFu);
     }},
    {"DestroyStreamZero", 55, QUARVEX_REQUEST_CALL(DestroyStream, 0), VerifierOf<quarvex::DestroyStreamRequest>(), {}},
    {"DestroyStream", 55, QUARVEX_REQUEST_CALL(DestroyStream, 4), VerifierOf<quarvex::DestroyStreamRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::DestroyStreamRequest>(body)->token(), 4u); }},
    {"CreateFindMotionZero", 60, QUARVEX_REQUEST_CALL(CreateFindMotion, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false),
     VerifierOf<quarvex::CreateFindMotionRequest>(), {}},
    {"CreateFindMotion", 60,
     QUARVEX_REQUEST_CALL(CreateFindMotion, 1, 2, 3, 4, 0.0f, -0.0f, 1.0f, 1.0f, 0.25f, true),
     VerifierOf<quarvex::CreateFindMotionRequest>(), {4, 6, 8, 10, 16, 18, 20, 22},
     [](const uint8_t* body) {
       // Voffsets 12 and 14 are missing from the list because the fifth and sixth arguments are
       // 0.0f and -0.0f. The two compare equal although their sign bits differ, so a writer that
       // compared bits instead of values would add voffset 14 and fail the row.
       const auto* request = Root<quarvex::CreateFindMotionRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 1u);
       EXPECT_EQ(request->trackid(), 2u);
       EXPECT_EQ(request->starttime(), 3u);
       EXPECT_EQ(request->endtime(), 4u);
       EXPECT_EQ(request->width(), 1.0f);
       EXPECT_EQ(request->height(), 1.0f);
       // 0.25 is a power of two and exact in a float, so plain equality is enough and no tolerance
       // is needed.
       EXPECT_EQ(request->motionvalue(), 0.25f);
       EXPECT_TRUE(request->motionflag());
     }},
    {"DestroyFindMotion", 61, QUARVEX_REQUEST_CALL(DestroyFindMotion, 6),
     VerifierOf<quarvex::DestroyFindMotionRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::DestroyFindMotionRequest>(body)->token(), 6u); }},
    {"GetSnapshotTimeZero", 62, QUARVEX_REQUEST_CALL(GetSnapshot, 1, 2, 0, 0.125f, 0.25f, 0.5f, -1.0f),
     VerifierOf<quarvex::GetSnapshotRequest>(), {4, 6, 10, 12, 14, 16},
     [](const uint8_t* body) {
       // The time of 0 takes voffset 8 out of the list while the fields on both sides stay. Four
       // different floats, each exact in binary, then show which argument went into which field.
       const auto* request = Root<quarvex::GetSnapshotRequest>(body);
       EXPECT_EQ(request->x(), 0.125f);
       EXPECT_EQ(request->y(), 0.25f);
       EXPECT_EQ(request->width(), 0.5f);
       // A negative value must arrive unchanged: it is neither clamped to 0 nor treated as a value
       // to leave out.
       EXPECT_EQ(request->height(), -1.0f);
     }},
    {"GetSnapshot", 62, QUARVEX_REQUEST_CALL(GetSnapshot, 1, 2, 1700000000000, 0.0f, 0.0f, 0.0f, 0.0f),
     VerifierOf<quarvex::GetSnapshotRequest>(), {4, 6, 8},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::GetSnapshotRequest>(body)->time(), 1700000000000u); }},
    {"CreateFindObject", 63, QUARVEX_REQUEST_CALL(CreateFindObject, 1, 2, 3, 4, 0.0f, 0.0f, 1.0f, 1.0f),
     VerifierOf<quarvex::CreateFindObjectRequest>(), {4, 6, 8, 10, 16, 18},
     [](const uint8_t* body) {
       // The first two floats are 0.0f, so voffsets 12 and 14 are absent and the two sizes follow
       // at 16 and 18. Times 3 and 4 differ, so a swapped start and end would fail.
       const auto* request = Root<quarvex::CreateFindObjectRequest>(body);
       EXPECT_EQ(request->starttime(), 3u);
       EXPECT_EQ(request->endtime(), 4u);
       EXPECT_EQ(request->width(), 1.0f);
       EXPECT_EQ(request->height(), 1.0f);
     }},
    {"CreateFindObjectZero", 63, QUARVEX_REQUEST_CALL(CreateFindObject, 0, 0, 0, 0, -0.0f, 0.0f, 0.0f, 0.0f),
     VerifierOf<quarvex::CreateFindObjectRequest>(), {}},
    {"DestroyFindObject", 64, QUARVEX_REQUEST_CALL(DestroyFindObject, 7), VerifierOf<quarvex::DestroyFindObjectRequest>(),
     {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::DestroyFindObjectRequest>(body)->token(), 7u); }},
};

// This is the only use of kStreamRows; without it the rows above would compile but none of them
// would be run.
QUARVEX_REQUEST_ROWS(Stream, kStreamRows)

}  // namespace
}  // namespace quarvex::client::testing
