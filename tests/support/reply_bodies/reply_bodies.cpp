// The realistic reply bodies, one per request kind whose reply carries a table.
#include "support/reply_bodies/reply_bodies.h"

#include <string>

#include <flatbuffers/flatbuffers.h>

#include "client/response_kinds.h"
#include "client/schema/common_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "support/dispatch_client/state_bodies.h"
#include "support/schema/sample_state.h"

namespace quarvex::client::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using FBB = flatbuffers::FlatBufferBuilder;

// Runs `build` on a fresh builder and finishes the buffer with the table offset it returns. The
// callback has to create strings, vectors and sub-tables before the table that holds them, because
// FlatBuffers cannot start one object inside another. The nested calls in the lambdas below
// satisfy this, as C++ evaluates arguments before the call. The order among the arguments of one
// call is unspecified, so compare decoded fields across compilers, not raw bytes.
template <typename Build>
Bytes Body(Build build) {
  FBB builder;
  builder.Finish(build(builder));
  // Copies the bytes out, because the builder frees its buffer on return. The pointer may be taken
  // only after Finish.
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A null `text` becomes offset 0, which leaves the field out of the table: the reader gets a null
// string pointer, not an empty string.
flatbuffers::Offset<quarvex::LogMessage> Line(FBB& b, uint64_t time, uint8_t severity, const char* text) {
  return quarvex::CreateLogMessage(b, time, severity, text == nullptr ? 0 : b.CreateString(text));
}

// Three lines, the middle one without its text.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<quarvex::LogMessage>>> Lines(FBB& b) {
  // A braced list is evaluated left to right, so the lines are written in this order, and they are
  // complete before the vector that points to them starts.
  std::vector<flatbuffers::Offset<quarvex::LogMessage>> lines = {Line(b, 1, 2, "one"), Line(b, 2, 3, nullptr),
                                                                 Line(b, 3, 4, "three")};
  return b.CreateVector(lines);
}

// Capturing by reference is enough, since Body runs the lambda before it returns.
Bytes ErrorBody(uint16_t code, const std::string& text) {
  return Body([&](FBB& b) { return quarvex::CreateErrorResponse(b, code, b.CreateString(text)); });
}

}  // namespace

// A number without a case falls to the default and gives an empty body. A new kind whose reply
// carries a table therefore needs a case here, or AnswerEveryKind would answer it with no body in
// kSuccess mode.
Bytes RealisticReplyBody(uint16_t message) {
  switch (message) {
    case 37:  // Subscribe
      return BuildSubscribeBody();
    case 58:  // GetState
      return BuildGetStateBody();
    case 22:  // GetAuthenticationNonce
      return Body([](FBB& b) { return quarvex::CreateGetAuthenticationNonceResponse(b, b.CreateString("4f2a9c")); });
    // Cut to 32 bits, kReplyValue becomes 0x0000000F, that is 15; read as a signed 64-bit number
    // it turns negative. Either mistake changes the value that a test compares.
    case 4:  // AddRecording
      return Body([](FBB& b) { return quarvex::CreateAddRecordingResponse(b, kReplyValue); });
    case 5:  // AddRecordingJob
      return Body([](FBB& b) { return quarvex::CreateAddRecordingJobResponse(b, kReplyValue); });
    // 0xFFFFFFF0 fills 32 bits with the top bit set: 4294967280 when read unsigned, -16 when read
    // as a signed 32-bit number.
    case 6:  // AddTrack
      return Body([](FBB& b) { return quarvex::CreateAddTrackResponse(b, 0xFFFFFFF0u); });
    case 20:  // CreateStream
      return Body([](FBB& b) {
         // The second entry passes only its id, so its parameters string is absent and its other
         // fields read as the schema defaults.
         std::vector<flatbuffers::Offset<quarvex::CodecIndex>> indices = {
             quarvex::CreateCodecIndex(b, 9, 2, b.CreateString("sprop"), kReplyValue), quarvex::CreateCodecIndex(b, 10)};
         return quarvex::CreateCreateStreamResponse(b, 77, b.CreateVector(indices));
       });
    case 23:  // GetFiles
      return Body([](FBB& b) {
         std::vector<flatbuffers::Offset<quarvex::File>> files = {
             quarvex::CreateFile(b, 3, b.CreateString("/srv/a"), b.CreateString("/srv"), 100, 262144, true, 1, 2)};
         return quarvex::CreateGetFilesResponse(b, b.CreateVector(files));
       });
    case 24:  // GetReceivers
      return Body([](FBB& b) {
         // The strings are finished first, then the receiver, then the list around it; the vectors
         // on the stack hold only offsets into `b`.
         std::vector<flatbuffers::Offset<flatbuffers::String>> parameters = {b.CreateString("p")};
         std::vector<flatbuffers::Offset<quarvex::Receiver>> receivers = {quarvex::CreateReceiver(
             b, 4, 1, b.CreateString("rtsp://cam"), false, b.CreateString("u"), b.CreateString("pw"),
             b.CreateVector(parameters), 2)};
         return quarvex::CreateGetReceiversResponse(b, b.CreateVector(receivers));
       });
    case 25:  // GetRecordings
      return Body([](FBB& b) {
         // Reuses the recording of the sample server state, so a change to BuildSampleRecording
         // changes this reply too.
         std::vector<flatbuffers::Offset<quarvex::Recording>> recordings = {
             quarvex::schema::testing::BuildSampleRecording(b)};
         return quarvex::CreateGetRecordingsResponse(b, b.CreateVector(recordings));
       });
    case 26:  // GetTime
      return Body([](FBB& b) { return quarvex::CreateGetTimeResponse(b, kReplyValue); });
    case 39:  // SubscribeHardwareStats
      return Body([](FBB& b) {
         // Only the first disk carries an attribute list. The other two leave it out, so a reader
         // meets both a filled vector and a null one.
         std::vector<flatbuffers::Offset<quarvex::SmartAttribute>> attributes = {
             quarvex::CreateSmartAttribute(b, 5, 100, 90, 10, 12345)};
         std::vector<flatbuffers::Offset<quarvex::DiskStat>> disks = {
             quarvex::CreateDiskStat(b, b.CreateString("sda"), 0.5, 1.5, 2.5, b.CreateString("disk-1"), 1,
                                     b.CreateVector(attributes)),
             quarvex::CreateDiskStat(b, b.CreateString("sdb"), 0, 0, 0, b.CreateString("disk-2")),
             // Without its identifier: left out, the rest delivered.
             quarvex::CreateDiskStat(b, b.CreateString("sdc"))};
         // One GPU has an identifier and no name, the other the reverse. 0x1'0000'0041 is
         // 4294967361, which needs 33 bits; cut to 32 bits it would read as 65.
         std::vector<flatbuffers::Offset<quarvex::GPUStat>> gpus = {
             quarvex::CreateGPUStat(b, b.CreateString("uuid"), 0, 40, 50, 1000, 500, 0x1'0000'0041u),
             quarvex::CreateGPUStat(b, 0, b.CreateString("no uuid"))};
         return quarvex::CreateSubscribeHardwareStatsResponse(
             b, quarvex::CreateHardwareStats(b, 99, b.CreateVector(disks), 0.25, 4096, 2048, b.CreateVector(gpus)));
       });
    case 40:  // SubscribeRecordingJobLog
      return Body([](FBB& b) {
         // Log 9 has no lines vector at all, so the reader gets a null pointer there and not a
         // vector of length 0.
         std::vector<flatbuffers::Offset<quarvex::RecordingJobLog>> logs = {
             quarvex::CreateRecordingJobLog(b, 8, Lines(b)), quarvex::CreateRecordingJobLog(b, 9)};
         return quarvex::CreateSubscribeRecordingJobLogResponse(b, b.CreateVector(logs));
       });
    case 41:  // SubscribeRecordingJobSourceTrackLog
      return Body([](FBB& b) {
         // The three leading numbers differ, so a reader that exchanges two of them gives a
         // visibly different result.
         std::vector<flatbuffers::Offset<quarvex::RecordingJobSourceTrackLog>> logs = {
             quarvex::CreateRecordingJobSourceTrackLog(b, 1, 2, 3, Lines(b))};
         return quarvex::CreateSubscribeRecordingJobSourceTrackLogResponse(b, b.CreateVector(logs));
       });
    case 42:  // SubscribeRecordingLog
      return Body([](FBB& b) { return quarvex::CreateSubscribeRecordingLogResponse(b, Lines(b)); });
    case 43:  // SubscribeRecordingTrackLog
      return Body([](FBB& b) {
         // The largest 32-bit number; a signed 32-bit read would give -1.
         std::vector<flatbuffers::Offset<quarvex::RecordingTrackLog>> logs = {
             quarvex::CreateRecordingTrackLog(b, 0xFFFFFFFFu, Lines(b))};
         return quarvex::CreateSubscribeRecordingTrackLogResponse(b, b.CreateVector(logs));
       });
    // A table without fields is still a body: Finish writes the root offset and the table's own
    // header, so the reply is longer than the zero bytes that the default case returns.
    case 47:  // UnsubscribeRecordingJobLog
      return Body([](FBB& b) { return quarvex::CreateUnsubscribeRecordingJobLogResponse(b); });
    case 48:  // UnsubscribeRecordingJobSourceTrackLog
      return Body([](FBB& b) { return quarvex::CreateUnsubscribeRecordingJobLogResponse(b); });
    case 49:  // UnsubscribeRecordingLog
      return Body([](FBB& b) { return quarvex::CreateUnsubscribeRecordingLogResponse(b); });
    case 50:  // UnsubscribeRecordingTrackLog
      return Body([](FBB& b) { return quarvex::CreateUnsubscribeRecordingTrackLogResponse(b); });
    case 60:  // CreateFindMotion
      return Body([](FBB& b) { return quarvex::CreateCreateFindMotionResponse(b, kReplyValue); });
    case 62:  // GetSnapshot
      return Body([](FBB& b) {
         // The zero in the middle shows up code that takes the picture for a C string: it would
         // stop after two of the five bytes.
         const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0, 0xFF, 0xD9};
         return quarvex::CreateGetSnapshotResponse(b, b.CreateVector(jpeg), 1234);
       });
    case 63:  // CreateFindObject
      return Body([](FBB& b) { return quarvex::CreateCreateFindObjectResponse(b, kReplyValue); });
    case 73:  // GetObjectTrackStatistics
      return Body([](FBB& b) {
         // 65535 is the largest 16-bit number; a signed 16-bit read would give -1.
         std::vector<flatbuffers::Offset<quarvex::ObjectTrackStatistics>> statistics = {
             quarvex::CreateObjectTrackStatistics(b, 65535, 1, 2, 3)};
         return quarvex::CreateGetObjectTrackStatisticsResponse(b, b.CreateVector(statistics));
       });
    case 74:  // EnumSerialPorts
      return Body([](FBB& b) {
         // The second port has neither string, so both read as null.
         std::vector<flatbuffers::Offset<quarvex::SerialPort>> ports = {
             quarvex::CreateSerialPort(b, b.CreateString("/dev/ttyS0"), b.CreateString("Port 1")),
             quarvex::CreateSerialPort(b)};
         return quarvex::CreateEnumSerialPortsResponse(b, b.CreateVector(ports));
       });
    case 78:  // GetLocations
      return Body([](FBB& b) {
         // A struct is stored inline and passed by pointer; its bytes are copied during the Create
         // call, so a local is enough. Location 11 passes no pointer and reads back with a null
         // position.
         const quarvex::LatLong position(51.5, -0.12);
         std::vector<flatbuffers::Offset<quarvex::Location>> locations = {quarvex::CreateLocation(b, 10, &position),
                                                                          quarvex::CreateLocation(b, 11)};
         return quarvex::CreateGetLocationsResponse(b, b.CreateVector(locations));
       });
    case 82:  // SubscribePluginLog
      return Body([](FBB& b) { return quarvex::CreateSubscribePluginLogResponse(b, Lines(b)); });
    case 90:  // SubscribeUserDevices
      return Body([](FBB& b) {
         std::vector<flatbuffers::Offset<quarvex::UserDevice>> devices = {
             quarvex::CreateUserDevice(b, 6, b.CreateString("android"), b.CreateString("pixel"), 1700)};
         return quarvex::CreateSubscribeUserDevicesResponse(b, b.CreateVector(devices));
       });
    case 91:  // UnsubscribeUserDevices
      return Body([](FBB& b) { return quarvex::CreateUnsubscribeUserDevicesResponse(b); });
    case 108:  // GetDeviceIdentifier
      return Body([](FBB& b) { return quarvex::CreateGetDeviceIdentifierResponse(b, kReplyValue); });
    case 113:  // SubscribeFileStatistics
      return Body([](FBB& b) {
         // The six numbers differ, so mixed-up fields or entries show.
         std::vector<flatbuffers::Offset<quarvex::FileStatisticsEntry>> entries = {
             quarvex::CreateFileStatisticsEntry(b, 1, 2, 3), quarvex::CreateFileStatisticsEntry(b, 4, 5, 6)};
         return quarvex::CreateSubscribeFileStatisticsResponse(
             b, quarvex::CreateFileStatistics(b, 1000, b.CreateVector(entries)));
       });
    case 115:  // GetRootFolders
      return Body([](FBB& b) {
         // The folder without a path stands between two complete ones, so a reader that stops
         // there differs from one that skips it: the first loses "/data".
         std::vector<flatbuffers::Offset<quarvex::RootFolder>> folders = {
             quarvex::CreateRootFolder(b, b.CreateString("/"), 500), quarvex::CreateRootFolder(b, 0, 7),
             quarvex::CreateRootFolder(b, b.CreateString("/data"), 600)};
         return quarvex::CreateGetRootFoldersResponse(b, b.CreateVector(folders));
       });
    case 8053:  // GetChildFolders
      return Body([](FBB& b) {
         // The lists have different lengths, two and one, so exchanging them shows in the counts
         // as well as in the names. Their text is copied into the builder.
         std::vector<std::string> folders = {"a", "b"}, entries = {"c"};
         return quarvex::CreateGetChildFoldersResponse(b, b.CreateVectorOfStrings(folders),
                                                      b.CreateVectorOfStrings(entries));
       });
    default:
      return {};
  }
}

// Goes through kRequestKinds, so a kind added to that table is answered without a change here. The
// switch has no default, which lets a compiler warn when a new ReplyMode lacks its case.
void AnswerEveryKind(quarvex::test::FakeServer& server, ReplyMode mode) {
  for (const RequestKind& kind : kRequestKinds) {
    switch (mode) {
      case ReplyMode::kSuccess:
        server.Reply(kind.message, RealisticReplyBody(kind.message));
        break;
      case ReplyMode::kServerError:
        // The error body has the same table type whatever the kind; the flag passed with it is
        // what sets it apart from a success reply.
        server.Reply(kind.message, ErrorBody(kServerErrorCode, kServerErrorText),
                     quarvex::test::ReplyOptions{quarvex::test::kFlagError});
        break;
      case ReplyMode::kUnreadable:
        // Read as a FlatBuffer, the first four bytes give a root offset of 4294967295, far outside
        // the 64 bytes, so verification fails before a field is reached. Kinds without a success
        // body get these bytes too.
        server.Reply(kind.message, Bytes(64, 0xff));
        break;
    }
  }
}

}  // namespace quarvex::client::testing
