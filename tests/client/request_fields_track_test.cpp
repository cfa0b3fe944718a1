// Request rows: the track requests, and the argument-to-field tables of the two wide forms.
#include "client/schema/tracks_generated.h"
#include "tests/client/request_arguments.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

using Fields = std::vector<uint16_t>;
using Tokens = std::vector<uint64_t>;
using Texts = std::vector<std::string>;

// Strings and vectors are written even when empty, while zero scalars are not, so the Empty rows
// list just the description and the files. ChangeTrack has one more field near the front, which
// moves that pair from {8, 18} to {10, 20}. A Tokens list with a comma in it needs its own
// parentheses, as in (Tokens{10, 11}), because braces do not keep the preprocessor from splitting
// a macro argument.
const RequestRow kTrackRows[] = {
    // Track type 0 (video) is left out; an empty file list is still written.
    {"AddTrackEmpty", 6,
     QUARVEX_REQUEST_CALL(AddTrack, 0, quarvex::TrackType::Video, "", false, false, false, 0, false, 0, 0, Tokens{}),
     VerifierOf<quarvex::AddTrackRequest>(), {8, 18}},
    {"AddTrack", 6,
     QUARVEX_REQUEST_CALL(AddTrack, 3, quarvex::TrackType::Audio, "mic", true, true, true, 30, true, 5, 6,
                          (Tokens{10, 11})),
     VerifierOf<quarvex::AddTrackRequest>(), {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24},
     [](const uint8_t* body) {
       // The files are the last argument but fill voffset 18, ahead of the fields at 20, 22 and 24
       // whose arguments come before them. Reading the values back guards that reordering.
       const auto* request = flatbuffers::GetRoot<quarvex::AddTrackRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 3u);
       EXPECT_EQ(request->tracktype(), 1);
       EXPECT_EQ(request->description()->str(), "mic");
       EXPECT_EQ(request->flushfrequency(), 30u);
       EXPECT_EQ(Values(request->files()), (std::vector<uint64_t>{10, 11}));
       // 5 and 6 differ so that the times before and after the event cannot be exchanged
       // unnoticed.
       EXPECT_EQ(request->preeventtimerecordonevent(), 5u);
       EXPECT_EQ(request->posteventtimerecordonevent(), 6u);
     }},
    {"ChangeTrackEmpty", 14,
     QUARVEX_REQUEST_CALL(ChangeTrack, 0, 0, quarvex::TrackType::Video, "", false, false, false, 0, false, 0, 0,
                          Tokens{}),
     VerifierOf<quarvex::ChangeTrackRequest>(), {10, 20}},
    {"ChangeTrack", 14,
     QUARVEX_REQUEST_CALL(ChangeTrack, 3, 2, quarvex::TrackType::Metadata, "meta", false, true, false, 1, false, 0, 9,
                          Tokens{4}),
     VerifierOf<quarvex::ChangeTrackRequest>(), {4, 6, 8, 10, 14, 18, 20, 26},
     [](const uint8_t* body) {
       // Only some arguments are nonzero here, so the voffset list has gaps: 12, 16, 22 and 24
       // belong to the two false flags around the true one, the later false flag and the time of
       // 0.
       const auto* request = flatbuffers::GetRoot<quarvex::ChangeTrackRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 3u);
       EXPECT_EQ(request->id(), 2u);
       EXPECT_EQ(request->tracktype(), 2);
       EXPECT_EQ(request->description()->str(), "meta");
       // Of the three flags in a row only the second is true, which ties this field to voffset 14.
       EXPECT_TRUE(request->digitalsigning());
       EXPECT_EQ(request->flushfrequency(), 1u);
       EXPECT_EQ(Values(request->files()), (std::vector<uint64_t>{4}));
       EXPECT_EQ(request->posteventtimerecordonevent(), 9u);
     }},
    // The first argument's default is 1: left out when 1, written when 0.
    {"AddTrack2Default", 65,
     QUARVEX_REQUEST_CALL(AddTrack2, 1, 0, 0, quarvex::TrackType::Video, "", false, false, false, 0, false, 0, 0,
                          Tokens{}, "", "", "", Texts{}, Texts{}, Texts{}, Texts{}, Texts{}, 0, 0, 0, 0, 0, Texts{}, 0,
                          0, 0),
     VerifierOf<quarvex::AddTrack2Request>(), {10, 20, 22, 24, 26, 28, 30, 32, 50, 54, 56}},
    {"AddTrack2FirstArgumentZero", 65,
     QUARVEX_REQUEST_CALL(AddTrack2, 0, 0, 0, quarvex::TrackType::Video, "", false, false, false, 0, false, 0, 0,
                          Tokens{}, "", "", "", Texts{}, Texts{}, Texts{}, Texts{}, Texts{}, 0, 0, 0, 0, 0, Texts{}, 0,
                          0, 0),
     VerifierOf<quarvex::AddTrack2Request>(), {10, 20, 22, 24, 26, 28, 30, 32, 50, 54, 56, 62},
     [](const uint8_t* body) { EXPECT_EQ(flatbuffers::GetRoot<quarvex::AddTrack2Request>(body)->option19(), 0u); }},
    {"ChangeTrack2Default", 66,
     QUARVEX_REQUEST_CALL(ChangeTrack2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", false, false, false, 0, false, 0, 0,
                          Tokens{}, "", "", "", Texts{}, Texts{}, Texts{}, Texts{}, Texts{}, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, Texts{}, 0, 0, 0),
     VerifierOf<quarvex::ChangeTrack2Request>(), {20, 30, 32, 34, 36, 38, 40, 42, 76, 80, 88}},
    {"ChangeTrack2FirstArgumentZero", 66,
     QUARVEX_REQUEST_CALL(ChangeTrack2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", false, false, false, 0, false, 0, 0,
                          Tokens{}, "", "", "", Texts{}, Texts{}, Texts{}, Texts{}, Texts{}, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, Texts{}, 0, 0, 0),
     VerifierOf<quarvex::ChangeTrack2Request>(), {20, 30, 32, 34, 36, 38, 40, 42, 76, 80, 88, 94},
     [](const uint8_t* body) { EXPECT_EQ(flatbuffers::GetRoot<quarvex::ChangeTrack2Request>(body)->option35(), 0u); }},
};

// Runs the rows above; the tests after it check the same requests one argument at a time.
QUARVEX_REQUEST_ROWS(Track, kTrackRows)

TEST_F(RequestArgumentsTest, AddTrackArgumentsFillTheirFields) {
  // The list is in argument order, not field order: position 11, the files, holds 18, and
  // arguments 8 to 10 hold 20, 22 and 24. The empty braces are the baseline, which is enough here
  // because no argument of AddTrack has a default other than zero or empty.
  ExpectArgumentFields<signatures::AddTrack>(6, VerifierOf<quarvex::AddTrackRequest>(),
                                             {4, 6, 8, 10, 12, 14, 16, 20, 22, 24, 18}, {},
                                             QUARVEX_REQUEST_TUPLE_CALL(AddTrack));
}

// Same layout as for AddTrack with the track id added as the second argument, so every voffset
// after the first is 2 higher: the files, now argument 12, go to 20.
TEST_F(RequestArgumentsTest, ChangeTrackArgumentsFillTheirFields) {
  ExpectArgumentFields<signatures::ChangeTrack>(14, VerifierOf<quarvex::ChangeTrackRequest>(),
                                                {4, 6, 8, 10, 12, 14, 16, 18, 22, 24, 26, 20}, {},
                                                QUARVEX_REQUEST_TUPLE_CALL(ChangeTrack));
}

// Argument n (from 1) -> voffset; every voffset from 4 to 62 is filled by exactly one argument.
const std::vector<uint16_t> kAddTrack2Fields = {
    62, 4,  6,  8,  10, 12, 14, 16, 18, 36,  // arguments 1 to 10
    38, 40, 20, 22, 24, 26, 28, 30, 32, 56,  // 11 to 20
    54, 34, 42, 44, 46, 48, 50, 52, 58, 60,  // 21 to 30
};

// Arguments are not in field order, so an entry must be placed by its argument's position:
// argument 1 fills 94, argument 28 fills 88 and argument 29 fills 80. The 46 entries cover
// voffsets 4 to 94, as (94 - 4) / 2 + 1 = 46.
const std::vector<uint16_t> kChangeTrack2Fields = {
    94, 4,  6,  8,  10, 12, 14, 16, 18, 82,  // arguments 1 to 10
    84, 86, 20, 22, 24, 26, 28, 52, 54, 56,  // 11 to 20
    30, 32, 34, 36, 38, 40, 42, 88, 80, 44,  // 21 to 30
    46, 48, 50, 58, 60, 62, 64, 66, 68, 70,  // 31 to 40
    72, 74, 76, 78, 90, 92,                  // 41 to 46
};

// Checks the two tables themselves, without a connection, so that a typing slip in them is not
// mistaken for a fault in the client.
TEST(TrackFieldTables, EveryFieldIsFilledByExactlyOneArgument) {
  for (const auto& [fields, last] : {std::pair{kAddTrack2Fields, 62}, std::pair{kChangeTrack2Fields, 94}}) {
    // Sorting is done on a copy because the position in the original is the argument number.
    std::vector<uint16_t> sorted = fields;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint16_t> every;
    for (uint16_t voffset = 4; voffset <= last; voffset += 2) every.push_back(voffset);
    // Comparing whole vectors catches a duplicate, a gap, an odd voffset and a wrong length alike.
    // For AddTrack2 both sides must hold the 30 values 4, 6, and so on up to 62.
    EXPECT_EQ(sorted, every);
  }
}

// Value initialization sets every argument to zero or empty, which suits all but the first. Left
// at 0, that one would put voffset 62 into the baseline body, as the AddTrack2FirstArgumentZero
// row shows, so it is set to 1 before the tuple is handed over.
TEST_F(RequestArgumentsTest, AddTrack2ArgumentsFillTheirFields) {
  ArgumentsOf<signatures::AddTrack2> baseline{};
  std::get<0>(baseline) = 1;  // the first argument's default
  ExpectArgumentFields<signatures::AddTrack2>(65, VerifierOf<quarvex::AddTrack2Request>(), kAddTrack2Fields, baseline,
                                              QUARVEX_REQUEST_TUPLE_CALL(AddTrack2));
}

TEST_F(RequestArgumentsTest, ChangeTrack2ArgumentsFillTheirFields) {
  ArgumentsOf<signatures::ChangeTrack2> baseline{};
  // The first argument defaults to 1 here too; a 0 would be written at voffset 94 in the baseline.
  std::get<0>(baseline) = 1;
  ExpectArgumentFields<signatures::ChangeTrack2>(66, VerifierOf<quarvex::ChangeTrack2Request>(), kChangeTrack2Fields,
                                                 baseline, QUARVEX_REQUEST_TUPLE_CALL(ChangeTrack2));
}

}  // namespace
}  // namespace quarvex::client::testing
