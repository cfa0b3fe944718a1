// Request rows: the recording and recording-job requests.
#include <cstring>

#include "client/schema/recordings_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

using Fields = std::vector<uint16_t>;
using Position = boost::optional<double>;
using Sources = std::vector<quarvex::ADDRECORDINGJOBSOURCE>;

// Positional values for option1 to option7. The first is the largest 32-bit number, so a narrowed
// value would show; the three texts differ, and the two lists differ in length and content, so
// exchanged fields show as well. It stands above the rows because objects of one file are
// initialised in the order of their definition.
const quarvex::ADDRECORDINGJOBSOURCE kSource{0xFFFFFFFFu, 7, {"a", "b"}, "t1", "t2", "t3", {"c"}};

// The table type is deduced from the vector, so both the add and the change request of a recording
// job can pass their own list. Callers must send kSource first and a value-initialised source
// second.
template <typename Source>
void ExpectSources(const flatbuffers::Vector<flatbuffers::Offset<Source>>* sources) {
  // Asserted, since the checks below take elements 0 and 1 without looking at the size again.
  ASSERT_EQ(sources->size(), 2u);
  const Source* first = sources->Get(0);
  EXPECT_EQ(first->option1(), 0xFFFFFFFFu);
  EXPECT_EQ(first->option2(), 7u);
  EXPECT_EQ(Texts(first->option3()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first->option4()->str(), "t1");
  EXPECT_EQ(first->option5()->str(), "t2");
  EXPECT_EQ(first->option6()->str(), "t3");
  EXPECT_EQ(Texts(first->option7()), (std::vector<std::string>{"c"}));
  // A source of zeros and empties: two empty lists and three empty strings.
  EXPECT_EQ(PresentFields(sources->Get(1)), (Fields{8, 10, 12, 14, 16}));
}

// The position's 16 bytes: latitude, then longitude, little-endian doubles.
void ExpectPosition(const quarvex::LatLong* latlong, double latitude, double longitude) {
  // The accessor of a struct field gives null when the field is absent; stopping here keeps memcpy
  // from reading through it.
  ASSERT_NE(latlong, nullptr);
  uint8_t bytes[16];
  // Copying the raw bytes checks the layout itself, which the generated accessors would hide: if
  // latitude and longitude changed places in the struct, the accessors would still agree with each
  // other. The copy also avoids reading doubles through a pointer of another type.
  std::memcpy(bytes, latlong, 16);
  double stored[2];
  std::memcpy(stored, bytes, 16);
  // Exact comparison is right here, because the doubles are stored bit for bit and no arithmetic
  // is done on them.
  EXPECT_EQ(stored[0], latitude);
  EXPECT_EQ(stored[1], longitude);
}

// Strings are listed even when empty, while zero numbers, false flags and missing positions are
// not. A position needs both halves: the row with latitude 51.5 and no longitude expects the same
// fields, 4 to 14, as the row with neither.
const RequestRow kRecordingRows[] = {
    {"AddRecordingEmpty", 4,
     QUARVEX_REQUEST_CALL(AddRecording, "", "", "", "", "", "", 0, false, false, 0.0, Position(), Position(),
                          quarvex::RecordingType{0}, 0, 0),
     VerifierOf<quarvex::AddRecordingRequest>(), {4, 6, 8, 10, 12, 14}},
    {"AddRecordingLatitudeOnly", 4,
     QUARVEX_REQUEST_CALL(AddRecording, "", "", "", "", "", "", 0, false, false, 0.0, Position(51.5), Position(),
                          quarvex::RecordingType{0}, 0, 0),
     VerifierOf<quarvex::AddRecordingRequest>(), {4, 6, 8, 10, 12, 14}},
    {"AddRecording", 4,
     QUARVEX_REQUEST_CALL(AddRecording, "src", "name", "loc", "desc", "addr", "cnt", 3600, true, true, -90.0,
                          Position(51.5), Position(-0.25), quarvex::RecordingType{2}, 5, 6),
     VerifierOf<quarvex::AddRecordingRequest>(), {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::AddRecordingRequest>(body);
       EXPECT_EQ(request->sourceid()->str(), "src");
       EXPECT_EQ(request->name()->str(), "name");
       EXPECT_EQ(request->location()->str(), "loc");
       EXPECT_EQ(request->description()->str(), "desc");
       EXPECT_EQ(request->address()->str(), "addr");
       EXPECT_EQ(request->content()->str(), "cnt");
       EXPECT_EQ(request->retentiontime(), 3600u);
       // The last two arguments of the call, 5 and 6, arrive as option1 and option2; the recording
       // type before them is read separately below.
       EXPECT_EQ(request->option1(), 5u);
       EXPECT_EQ(request->option2(), 6u);
       EXPECT_TRUE(request->adaptivestreaming());
       EXPECT_TRUE(request->relativelocation());
       EXPECT_EQ(request->orientation(), -90.0);
       // The two halves differ in size and sign, so an exchange or a lost minus shows.
       ExpectPosition(request->latlong(), 51.5, -0.25);
       EXPECT_EQ(request->type(), 2);
     }},
    // activejob (20) is never sent.
    {"ChangeRecordingEmpty", 12,
     QUARVEX_REQUEST_CALL(ChangeRecording, 0, "", "", "", "", "", "", 0, false, false, 0.0, Position(), Position(),
                          quarvex::RecordingType{0}),
     VerifierOf<quarvex::ChangeRecordingRequest>(), {6, 8, 10, 12, 14, 16}},
    {"ChangeRecording", 12,
     QUARVEX_REQUEST_CALL(ChangeRecording, 9, "src", "name", "loc", "desc", "addr", "cnt", 60, true, true, 45.0,
                          Position(0.0), Position(0.0), quarvex::RecordingType{1}),
     VerifierOf<quarvex::ChangeRecordingRequest>(), {4, 6, 8, 10, 12, 14, 16, 18, 22, 24, 26, 28, 30},
     [](const uint8_t* body) {
       // The token takes voffset 4, so sourceid to content move from 4 to 14 in the add request to
       // 6 to 16 here. With token 0, only those six strings remain.
       const auto* request = flatbuffers::GetRoot<quarvex::ChangeRecordingRequest>(body);
       EXPECT_EQ(request->token(), 9u);
       EXPECT_EQ(request->sourceid()->str(), "src");
       EXPECT_EQ(request->content()->str(), "cnt");
       EXPECT_EQ(request->retentiontime(), 60u);
       EXPECT_EQ(request->orientation(), 45.0);
       // A struct field has no default to be compared with, so it is written even when its bytes
       // are all zero. Only an empty optional leaves it out.
       ExpectPosition(request->latlong(), 0.0, 0.0);  // a position at (0, 0) is a position
       EXPECT_EQ(request->type(), 1);
     }},
    {"AddRecordingJobEmpty", 5, QUARVEX_REQUEST_CALL(AddRecordingJob, 0, "", false, 0, Sources{}),
     VerifierOf<quarvex::AddRecordingJobRequest>(), {6, 12},
     [](const uint8_t* body) {
       // An empty list is still written, which is why voffset 12 stays beside the name at 6 and
       // sources() can be followed.
       EXPECT_EQ(flatbuffers::GetRoot<quarvex::AddRecordingJobRequest>(body)->sources()->size(), 0u);
     }},
    {"AddRecordingJob", 5, QUARVEX_REQUEST_CALL(AddRecordingJob, 3, "job", true, 2, (Sources{kSource, {}})),
     VerifierOf<quarvex::AddRecordingJobRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       const auto* request = flatbuffers::GetRoot<quarvex::AddRecordingJobRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 3u);
       EXPECT_EQ(request->name()->str(), "job");
       EXPECT_TRUE(request->enabled());
       EXPECT_EQ(request->priority(), 2u);
       ExpectSources(request->sources());
     }},
    {"ChangeRecordingJobNoToken", 13, QUARVEX_REQUEST_CALL(ChangeRecordingJob, 7, 0, "", false, 0, Sources{}),
     VerifierOf<quarvex::ChangeRecordingJobRequest>(), {4, 8, 14}},
    {"ChangeRecordingJob", 13, QUARVEX_REQUEST_CALL(ChangeRecordingJob, 7, 8, "job", true, 1, (Sources{kSource, {}})),
     VerifierOf<quarvex::ChangeRecordingJobRequest>(), {4, 6, 8, 10, 12, 14},
     [](const uint8_t* body) {
       // Both tokens are plain numbers, so their order matters: the recording comes first and the
       // job second. The row without a job token confirms the places, as 7 and 0 give {4, 8, 14}:
       // 4 for the recording, nothing at 6, then the name and the sources.
       const auto* request = flatbuffers::GetRoot<quarvex::ChangeRecordingJobRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 7u);
       EXPECT_EQ(request->token(), 8u);
       EXPECT_EQ(request->name()->str(), "job");
       EXPECT_TRUE(request->enabled());
       EXPECT_EQ(request->priority(), 1u);
       ExpectSources(request->sources());
     }},
};

QUARVEX_REQUEST_ROWS(Recording, kRecordingRows)

}  // namespace
}  // namespace quarvex::client::testing
