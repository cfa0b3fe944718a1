// Query and file requests.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/files_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"

namespace quarvex::client {

// Sends the query and file requests in three shapes: a header with no body, a table made straight
// from scalar arguments, and one table that carries a string. The header-only requests leave
// builder_ alone; the others clear it, finish a table in it and pass the bytes to AppendFrame.
// SendGetChildFolders is written by hand because its path must be in the buffer before the table
// that refers to it is started.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_QUERY)

// The flag's default is true: only false is written.
void Client::SendGetChildFolders(const std::string& path, bool flag) {
  builder_.Clear();
  // An empty path is still written, as a string of length 0, so the field is present either way.
  const flatbuffers::Offset<flatbuffers::String> folder = builder_.CreateString(path);
  builder_.Finish(quarvex::CreateGetChildFoldersRequest(builder_, folder, flag));
  AppendFrame(quarvex::Message{kinds::getchildfolders::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// clang-format off
QUARVEX_SEND_HEADER_ONLY(DiscoveryBroadcast, discoverybroadcast)
QUARVEX_SEND_HEADER_ONLY(GetFiles, getfiles)
QUARVEX_SEND_HEADER_ONLY(GetReceivers, getreceivers)
QUARVEX_SEND_HEADER_ONLY(GetRecordings, getrecordings)
QUARVEX_SEND_HEADER_ONLY(GetTime, gettime)
QUARVEX_SEND_HEADER_ONLY(GetState, getstate)
QUARVEX_SEND_HEADER_ONLY(EnumSerialPorts, enumserialports)
QUARVEX_SEND_HEADER_ONLY(GetDeviceIdentifier, getdeviceidentifier)
QUARVEX_SEND_CREATED(MountFile, mountfile, (uint64_t token), (token))
QUARVEX_SEND_CREATED(UnmountFile, unmountfile, (uint64_t token), (token))
QUARVEX_SEND_CREATED(GetObjectTrackStatistics, getobjecttrackstatistics, (uint64_t recordingtoken, uint32_t trackid, uint64_t start, uint64_t end, uint64_t value), (recordingtoken, trackid, start, end, value))
QUARVEX_SEND_CREATED(GetLocations, getlocations, (uint64_t value), (value))
// An empty table, not the header alone.
QUARVEX_SEND_CREATED(GetRootFolders, getrootfolders, (), ())
// clang-format on

}  // namespace quarvex::client
