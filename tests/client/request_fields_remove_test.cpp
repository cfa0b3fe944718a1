// Request rows: removals, the renaming of a Shelly device and the reboot (RemoveFile is with
// the core rows).
#include <cstdint>
#include <string>
#include <vector>

#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// Eight distinct bytes, so that a swapped or truncated key shows.
constexpr uint64_t kKey = 0x0102030405060708;

// A removal whose one argument is a 64-bit key at voffset 4, read back through `field`.
template <typename Table, auto field>
RequestRow KeyRow(std::string name, uint16_t message, RequestCall call) {
  // The accessor is a template argument and kKey a constant, so the lambda captures nothing and
  // each instantiation has its own check. Taking the accessor as `auto` lets a table name its key
  // as it likes: the bookmark passes `id` where the others pass `token`. The comparison covers the
  // full width, since a key cut to 32 bits would read 0x05060708.
  return {std::move(name), message, std::move(call), VerifierOf<Table>(), {4},
          [](const uint8_t* body) { EXPECT_EQ((Root<Table>(body)->*field)(), kKey); }};
}

// The same removal with key 0: the 12-byte empty table of Reboot, under its own number.
template <typename Table>
RequestRow ZeroRow(std::string name, uint16_t message, RequestCall call) {
  // A zero key equals the field's default and is not written, so the expected field list is empty.
  // No body check is given, as there is no value left to read that the field list does not already
  // settle.
  return {std::move(name), message, std::move(call), VerifierOf<Table>(), {}};
}

// Removals by a single 64-bit key go through KeyRow; those with several arguments, a list or a
// string are written out, because they need a field list or a comparison of their own. A
// flatbuffer does not carry the name of its table, and the single-key tables share one layout, so
// one of them can be read as another without an error. When a row is copied, the table, the
// accessor, the message number and the operation must therefore be changed together. The zero rows
// also cover requests with several keys: with all of them 0, no field remains.
const RequestRow kRemoveRows[] = {
    KeyRow<quarvex::RemoveGroupRequest, &quarvex::RemoveGroupRequest::token>(
        "RemoveGroup", 30, QUARVEX_REQUEST_CALL(RemoveGroup, kKey)),
    KeyRow<quarvex::RemoveONVIFUserRequest, &quarvex::RemoveONVIFUserRequest::token>(
        "RemoveONVIFUser", 31, QUARVEX_REQUEST_CALL(RemoveONVIFUser, kKey)),
    KeyRow<quarvex::RemoveReceiverRequest, &quarvex::RemoveReceiverRequest::token>(
        "RemoveReceiver", 32, QUARVEX_REQUEST_CALL(RemoveReceiver, kKey)),
    KeyRow<quarvex::RemoveRecordingRequest, &quarvex::RemoveRecordingRequest::token>(
        "RemoveRecording", 33, QUARVEX_REQUEST_CALL(RemoveRecording, kKey)),
    KeyRow<quarvex::RemoveUserRequest, &quarvex::RemoveUserRequest::token>(
        "RemoveUser", 36, QUARVEX_REQUEST_CALL(RemoveUser, kKey)),
    KeyRow<quarvex::RemoveMapRequest, &quarvex::RemoveMapRequest::token>(
        "RemoveMap", 53, QUARVEX_REQUEST_CALL(RemoveMap, kKey)),
    KeyRow<quarvex::RemoveLayoutRequest, &quarvex::RemoveLayoutRequest::token>(
        "RemoveLayout", 71, QUARVEX_REQUEST_CALL(RemoveLayout, kKey)),
    KeyRow<quarvex::RemovePluginRequest, &quarvex::RemovePluginRequest::token>(
        "RemovePlugin", 81, QUARVEX_REQUEST_CALL(RemovePlugin, kKey)),
    KeyRow<quarvex::RemoveEventActionRequest, &quarvex::RemoveEventActionRequest::token>(
        "RemoveEventAction", 89, QUARVEX_REQUEST_CALL(RemoveEventAction, kKey)),
    KeyRow<quarvex::RemoveDisplayRequest, &quarvex::RemoveDisplayRequest::token>(
        "RemoveDisplay", 99, QUARVEX_REQUEST_CALL(RemoveDisplay, kKey)),
    KeyRow<quarvex::RemoveBookmarkRequest, &quarvex::RemoveBookmarkRequest::id>(
        "RemoveBookmark", 106, QUARVEX_REQUEST_CALL(RemoveBookmark, kKey)),
    KeyRow<quarvex::RemoveNodeRequest, &quarvex::RemoveNodeRequest::token>(
        "RemoveNode", 112, QUARVEX_REQUEST_CALL(RemoveNode, kKey)),
    KeyRow<quarvex::RemoveClipRequest, &quarvex::RemoveClipRequest::token>(
        "RemoveClip", 119, QUARVEX_REQUEST_CALL(RemoveClip, kKey)),
    KeyRow<quarvex::RemoveShellyDeviceRequest, &quarvex::RemoveShellyDeviceRequest::token>(
        "RemoveShellyDevice", 123, QUARVEX_REQUEST_CALL(RemoveShellyDevice, kKey)),
    KeyRow<quarvex::RemoveRTMPOutputRequest, &quarvex::RemoveRTMPOutputRequest::token>(
        "RemoveRTMPOutput", 128, QUARVEX_REQUEST_CALL(RemoveRTMPOutput, kKey)),
    KeyRow<quarvex::RemoveScheduleRequest, &quarvex::RemoveScheduleRequest::token>(
        "RemoveSchedule", 133, QUARVEX_REQUEST_CALL(RemoveSchedule, kKey)),
    KeyRow<quarvex::RemoveSMTPServerRequest, &quarvex::RemoveSMTPServerRequest::token>(
        "RemoveSMTPServer", 136, QUARVEX_REQUEST_CALL(RemoveSMTPServer, kKey)),
    ZeroRow<quarvex::RemoveGroupRequest>("RemoveGroupZero", 30, QUARVEX_REQUEST_CALL(RemoveGroup, 0)),
    ZeroRow<quarvex::RemoveBookmarkRequest>("RemoveBookmarkZero", 106, QUARVEX_REQUEST_CALL(RemoveBookmark, 0)),
    ZeroRow<quarvex::RemoveRecordingJobRequest>("RemoveRecordingJobZero", 34,
                                                QUARVEX_REQUEST_CALL(RemoveRecordingJob, 0, 0)),
    ZeroRow<quarvex::RemoveRecordingJobSourceRequest>("RemoveRecordingJobSourceZero", 54,
                                                      QUARVEX_REQUEST_CALL(RemoveRecordingJobSource, 0, 0, 0)),
    ZeroRow<quarvex::RemoveTrackRequest>("RemoveTrackZero", 35, QUARVEX_REQUEST_CALL(RemoveTrack, 0, 0)),
    ZeroRow<quarvex::RebootRequest>("Reboot", 85, QUARVEX_REQUEST_CALL(Reboot)),
    {"RemoveRecordingJob", 34, QUARVEX_REQUEST_CALL(RemoveRecordingJob, 1, 2),
     VerifierOf<quarvex::RemoveRecordingJobRequest>(), {4, 6},
     [](const uint8_t* body) {
       // Keys run from the owner to the thing owned: 1 is the recording and 2 the job. Different
       // values are needed because both fields are numbers and the field list {4, 6} would be the
       // same after an exchange.
       EXPECT_EQ(Root<quarvex::RemoveRecordingJobRequest>(body)->recordingtoken(), 1u);
       EXPECT_EQ(Root<quarvex::RemoveRecordingJobRequest>(body)->token(), 2u);
     }},
    {"RemoveRecordingJobSource", 54, QUARVEX_REQUEST_CALL(RemoveRecordingJobSource, 1, 2, 3),
     VerifierOf<quarvex::RemoveRecordingJobSourceRequest>(), {4, 6, 8},
     [](const uint8_t* body) {
       // One level deeper than the job removal: recording 1, job 2, source 3. The table's own
       // `token` is the last argument, not the first.
       const auto* request = Root<quarvex::RemoveRecordingJobSourceRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 1u);
       EXPECT_EQ(request->recordingjobtoken(), 2u);
       EXPECT_EQ(request->token(), 3u);
     }},
    {"RemoveTrack", 35, QUARVEX_REQUEST_CALL(RemoveTrack, kKey, 9), VerifierOf<quarvex::RemoveTrackRequest>(), {4, 6},
     [](const uint8_t* body) {
       // The wide key goes to the recording and the small number to the track id. The row that
       // follows sends 0 and 9 and expects {6} alone, so the id keeps its voffset when the
       // recording is left out; fields do not move up.
       EXPECT_EQ(Root<quarvex::RemoveTrackRequest>(body)->recordingtoken(), kKey);
       EXPECT_EQ(Root<quarvex::RemoveTrackRequest>(body)->id(), 9u);
     }},
    {"RemoveTrackIdAlone", 35, QUARVEX_REQUEST_CALL(RemoveTrack, 0, 9), VerifierOf<quarvex::RemoveTrackRequest>(), {6}},
    {"RemoveTracksEmptyList", 67, QUARVEX_REQUEST_CALL(RemoveTracks, 0, std::vector<uint32_t>{}),
     VerifierOf<quarvex::RemoveTracksRequest>(), {6},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::RemoveTracksRequest>(body)->ids()->size(), 0u); }},
    {"RemoveTracksWithRepeats", 67, QUARVEX_REQUEST_CALL(RemoveTracks, 5, std::vector<uint32_t>{3, 1, 3}),
     VerifierOf<quarvex::RemoveTracksRequest>(), {4, 6},
     [](const uint8_t* body) {
       // The recording token is left out when it is 0, as in the row with the empty list, but the
       // list itself stays at voffset 6 in both rows.
       const auto* request = Root<quarvex::RemoveTracksRequest>(body);
       EXPECT_EQ(request->recordingtoken(), 5u);
       // The ids are copied into a std::vector so that length, order and content are compared at
       // once. The input {3, 1, 3} must come back as it is: sorting would give {1, 3, 3} and
       // dropping repeats {3, 1}, and either would fail.
       EXPECT_EQ(std::vector<uint32_t>(request->ids()->begin(), request->ids()->end()),
                 (std::vector<uint32_t>{3, 1, 3}));
     }},
    {"RemoveMediaProfileEmpty", 95, QUARVEX_REQUEST_CALL(RemoveMediaProfile, ""),
     VerifierOf<quarvex::RemoveMediaProfileRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::RemoveMediaProfileRequest>(body)->token()->str(), ""); }},
    {"RemoveMediaProfile", 95, QUARVEX_REQUEST_CALL(RemoveMediaProfile, "profile_1"),
     VerifierOf<quarvex::RemoveMediaProfileRequest>(), {4},
     [](const uint8_t* body) {
       // This token is text, not a 64-bit number, so KeyRow does not fit. It also behaves
       // differently when empty: a zero key disappears from the table, while the empty string of
       // the row above is still written at voffset 4 and can be read through its pointer.
       EXPECT_EQ(Root<quarvex::RemoveMediaProfileRequest>(body)->token()->str(), "profile_1");
     }},
    {"RenameShellyDeviceEmpty", 124, QUARVEX_REQUEST_CALL(RenameShellyDevice, 0, ""),
     VerifierOf<quarvex::RenameShellyDeviceRequest>(), {6},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::RenameShellyDeviceRequest>(body)->name()->str(), ""); }},
    {"RenameShellyDevice", 124, QUARVEX_REQUEST_CALL(RenameShellyDevice, kKey, "Porch light"),
     VerifierOf<quarvex::RenameShellyDeviceRequest>(), {4, 6},
     [](const uint8_t* body) {
       // With key 0 and an empty name, only the name at voffset 6 remains; here both are present.
       // The key uses the full 64 bits, so a narrowed token fails although the field list would
       // still match.
       EXPECT_EQ(Root<quarvex::RenameShellyDeviceRequest>(body)->token(), kKey);
       EXPECT_EQ(Root<quarvex::RenameShellyDeviceRequest>(body)->name()->str(), "Porch light");
     }},
};

QUARVEX_REQUEST_ROWS(Remove, kRemoveRows)

}  // namespace
}  // namespace quarvex::client::testing
