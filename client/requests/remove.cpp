// Remove requests, the renaming of a Shelly device and the reboot of the server.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex::client {

// Sends requests that remove entities, along with a device rename and a reboot. Those identified
// by scalar keys alone are one macro line each, which clears builder_, finishes a table from the
// arguments and passes the bytes to AppendFrame. Three are written by hand because they carry a
// vector or a string, which must be in the buffer before the table is started. The builder is
// shared by all of them, so each request begins by clearing what the one before left there.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_REMOVE)

// An empty list still travels as a vector of length 0; repeats are kept.
void Client::SendRemoveTracks(uint64_t recordingtoken, const std::vector<uint32_t>& trackids) {
  builder_.Clear();
  // Elements stay 32 bits wide and in the caller's order: {3, 1, 3} is written as three entries,
  // 3, 1 and 3.
  const flatbuffers::Offset<flatbuffers::Vector<uint32_t>> ids = builder_.CreateVector(trackids);
  builder_.Finish(quarvex::CreateRemoveTracksRequest(builder_, recordingtoken, ids));
  AppendFrame(quarvex::Message{kinds::removetracks::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The key here is text, unlike the 64-bit tokens of the other removals, so it cannot use the macro
// for scalar arguments.
void Client::SendRemoveMediaProfile(const std::string& token) {
  builder_.Clear();
  // The returned offset, not the text, is what the table stores. An empty token is written as a
  // string of length 0.
  const flatbuffers::Offset<flatbuffers::String> profile = builder_.CreateString(token);
  builder_.Finish(quarvex::CreateRemoveMediaProfileRequest(builder_, profile));
  AppendFrame(quarvex::Message{kinds::removemediaprofile::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// Carries the new name besides the token, and an empty name is sent as it is, with no check here.
void Client::SendRenameShellyDevice(uint64_t token, const std::string& name) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> text = builder_.CreateString(name);
  // The token goes in as a plain scalar, so only the name had to be written ahead of this call.
  builder_.Finish(quarvex::CreateRenameShellyDeviceRequest(builder_, token, text));
  AppendFrame(quarvex::Message{kinds::renameshellydevice::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// clang-format off
QUARVEX_SEND_CREATED(RemoveFile, removefile, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveGroup, removegroup, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveONVIFUser, removeonvifuser, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveReceiver, removereceiver, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveRecording, removerecording, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveRecordingJob, removerecordingjob, (uint64_t recordingtoken, uint64_t token), (recordingtoken, token))
QUARVEX_SEND_CREATED(RemoveTrack, removetrack, (uint64_t recordingtoken, uint32_t trackid), (recordingtoken, trackid))
QUARVEX_SEND_CREATED(RemoveUser, removeuser, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveMap, removemap, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveRecordingJobSource, removerecordingjobsource, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t token), (recordingtoken, recordingjobtoken, token))
QUARVEX_SEND_CREATED(RemoveLayout, removelayout, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemovePlugin, removeplugin, (uint64_t token), (token))
// An empty table, not the header alone.
QUARVEX_SEND_CREATED(Reboot, reboot, (), ())
QUARVEX_SEND_CREATED(RemoveEventAction, removeeventaction, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveDisplay, removedisplay, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveBookmark, removebookmark, (uint64_t id), (id))
QUARVEX_SEND_CREATED(RemoveNode, removenode, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveClip, removeclip, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveShellyDevice, removeshellydevice, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveRTMPOutput, removertmpoutput, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveSchedule, removeschedule, (uint64_t token), (token))
QUARVEX_SEND_CREATED(RemoveSMTPServer, removesmtpserver, (uint64_t token), (token))
// clang-format on

}  // namespace quarvex::client
