// Request rows: queries and files. Eight of them are the header alone; GetRootFolders is an
// empty table; GetChildFolders travels under 8053, inside the event range.
#include <cstdint>

#include "client/schema/files_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// The two kinds of empty row differ: a null verifier with no fields stands for a request without a
// body, while a verifier with no fields stands for a table that holds nothing. Zero arguments give
// the second kind, since a scalar equal to its default is left out: MountFile with 0 lists no
// field, with 11 it lists voffset 4. The statistics rows show that arguments are dropped one by
// one: 1, 0, 0, 0, 0 leaves {4} and 1, 2, 0, 0, 0 leaves {4, 6}.
const RequestRow kQueryRows[] = {
    {"DiscoveryBroadcast", 21, QUARVEX_REQUEST_CALL(DiscoveryBroadcast), nullptr, {}},
    {"GetFiles", 23, QUARVEX_REQUEST_CALL(GetFiles), nullptr, {}},
    {"GetReceivers", 24, QUARVEX_REQUEST_CALL(GetReceivers), nullptr, {}},
    {"GetRecordings", 25, QUARVEX_REQUEST_CALL(GetRecordings), nullptr, {}},
    {"GetTime", 26, QUARVEX_REQUEST_CALL(GetTime), nullptr, {}},
    {"GetState", 58, QUARVEX_REQUEST_CALL(GetState), nullptr, {}},
    {"EnumSerialPorts", 74, QUARVEX_REQUEST_CALL(EnumSerialPorts), nullptr, {}},
    {"GetDeviceIdentifier", 108, QUARVEX_REQUEST_CALL(GetDeviceIdentifier), nullptr, {}},
    {"MountFileZero", 28, QUARVEX_REQUEST_CALL(MountFile, 0), VerifierOf<quarvex::MountFileRequest>(), {}},
    {"MountFile", 28, QUARVEX_REQUEST_CALL(MountFile, 11), VerifierOf<quarvex::MountFileRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::MountFileRequest>(body)->token(), 11u); }},
    {"UnmountFileZero", 44, QUARVEX_REQUEST_CALL(UnmountFile, 0), VerifierOf<quarvex::UnmountFileRequest>(), {}},
    {"UnmountFile", 44, QUARVEX_REQUEST_CALL(UnmountFile, 12), VerifierOf<quarvex::UnmountFileRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::UnmountFileRequest>(body)->token(), 12u); }},
    {"GetObjectTrackStatisticsRecordingAlone", 73, QUARVEX_REQUEST_CALL(GetObjectTrackStatistics, 1, 0, 0, 0, 0),
     VerifierOf<quarvex::GetObjectTrackStatisticsRequest>(), {4}},
    {"GetObjectTrackStatisticsTrack", 73, QUARVEX_REQUEST_CALL(GetObjectTrackStatistics, 1, 2, 0, 0, 0),
     VerifierOf<quarvex::GetObjectTrackStatisticsRequest>(), {4, 6}},
    {"GetObjectTrackStatistics", 73, QUARVEX_REQUEST_CALL(GetObjectTrackStatistics, 1, 2, 3, 4, 5),
     VerifierOf<quarvex::GetObjectTrackStatisticsRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       // The field list proves only that five values were written. The arguments 1 to 5 are all
       // different, so that an exchange, say of starttime and endtime, shows here as 4 against 3.
       const auto* request = Root<quarvex::GetObjectTrackStatisticsRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 1u);
       EXPECT_EQ(request->trackid(), 2u);
       EXPECT_EQ(request->starttime(), 3u);
       EXPECT_EQ(request->endtime(), 4u);
       EXPECT_EQ(request->interval(), 5u);
     }},
    {"GetLocationsZero", 78, QUARVEX_REQUEST_CALL(GetLocations, 0), VerifierOf<quarvex::GetLocationsRequest>(), {}},
    {"GetLocations", 78, QUARVEX_REQUEST_CALL(GetLocations, 1700000000), VerifierOf<quarvex::GetLocationsRequest>(),
     {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::GetLocationsRequest>(body)->time(), 1700000000u); }},
    {"GetRootFolders", 115, QUARVEX_REQUEST_CALL(GetRootFolders), VerifierOf<quarvex::GetRootFoldersRequest>(), {}},
    // The flag's default is true: true is left out, false written.
    {"GetChildFoldersFlagTrue", 8053, QUARVEX_REQUEST_CALL(GetChildFolders, "/srv/video", true),
     VerifierOf<quarvex::GetChildFoldersRequest>(), {4},
     [](const uint8_t* body) {
       // Reading the flag gives true whether it was written or left out, because the accessor
       // falls back on the default. It is the field list {4}, without 6, that shows the omission.
       const auto* request = Root<quarvex::GetChildFoldersRequest>(body);
       EXPECT_EQ(request->path()->str(), "/srv/video");
       EXPECT_TRUE(request->flag());
     }},
    {"GetChildFoldersEmptyPathFlagFalse", 8053, QUARVEX_REQUEST_CALL(GetChildFolders, "", false),
     VerifierOf<quarvex::GetChildFoldersRequest>(), {4, 6},
     [](const uint8_t* body) {
       // The empty path is still a string in the buffer, so path() is not null and str() can be
       // called. The false flag differs from its default and therefore takes voffset 6.
       const auto* request = Root<quarvex::GetChildFoldersRequest>(body);
       EXPECT_EQ(request->path()->str(), "");
       EXPECT_FALSE(request->flag());
     }},
};

QUARVEX_REQUEST_ROWS(Query, kQueryRows)

}  // namespace
}  // namespace quarvex::client::testing
