// Every reply with a body of its own: a realistic body read into its record, and each way the
// body can fail, as the code and text the request completes with.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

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
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/reply_bodies/reply_bodies.h"
#include "support/schema/sample_state.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::DispatchClient;
using testing::ErrorBody;
using testing::Finish;
using FBB = flatbuffers::FlatBufferBuilder;

// Sent with every frame of the row tests and compared again in the record or the completion, so a
// reply filed under another number is noticed.
constexpr uint16_t kSequence = 41;

// Builds a body with `build`, which returns the root offset.
template <typename Build>
Bytes Body(Build build) {
  // The builder lives only for this call. `build` runs first, as an argument, and Finish then
  // returns the bytes as a value of their own.
  FBB builder;
  return Finish(builder, build(builder));
}

// The realistic bodies carry three lines, the middle one without its text: two reach the record.
void ExpectLines(const std::vector<quarvex::LOGMESSAGE>& lines) {
  // A failed ASSERT leaves this helper only, not the test that called it. That is enough to keep
  // the indexing below within the list.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].time, 1u);
  EXPECT_EQ(lines[0].severity, Severity(2));
  EXPECT_EQ(lines[0].message, "one");
  EXPECT_EQ(lines[1].time, 3u);
  EXPECT_EQ(lines[1].message, "three");
}

// The one record the reply left in `table`, after checking that no other table got one.
template <typename T>
const T& Only(const DispatchClient& client, const testing::RecordingTable<T>& table) {
  // completions_ covers all tables, so one completion here and one record in `table` together mean
  // that no other table was touched. These are EXPECTs because an ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_EQ(client.completions_.size(), 1u);
  EXPECT_EQ(table.Records().size(), 1u);
  // Stands in when the table is empty, so the caller's checks fail on default values instead of
  // reading past the end. It is static because the function returns a reference.
  static const T none{};
  if (table.Records().empty()) return none;
  EXPECT_EQ(table.Records()[0].first, kSequence);
  return table.Records()[0].second;
}

// One reply and what its record must hold. The same row is used three times: sent plain, sent
// compressed, and as the name and body of a fuzz seed.
struct SuccessRow {
  const char* name;
  uint16_t message;
  Bytes body;
  // Runs once on the client that got the plain body and once on another that got the compressed
  // one, so it may rely only on the client passed in.
  std::function<void(const DispatchClient&)> check;
};

// Most bodies come from RealisticReplyBody; the rows that build their own leave optional parts
// out, which must read as empty lists. AddRecordingJob also has a row with no body at all, which
// completes with token 0, whereas one or eleven zero bytes fail for the same message in
// FailureRows.
std::vector<SuccessRow> SuccessRows() {
  // The lambdas that need this value capture it by copy, because they are called after this
  // function has returned.
  const uint64_t big = testing::kReplyValue;
  return {
      {"AddRecording", 4, testing::RealisticReplyBody(4),
       [=](const DispatchClient& c) { EXPECT_EQ(Only(c, c.addrecordingrequests_).token, big); }},
      {"AddRecordingJob", 5, testing::RealisticReplyBody(5),
       [=](const DispatchClient& c) { EXPECT_EQ(Only(c, c.addrecordingjobrequests_).token, big); }},
      {"AddRecordingJobEmptyBody", 5, {},
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.addrecordingjobrequests_).token, 0u); }},
      {"AddTrack", 6, testing::RealisticReplyBody(6),
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.addtrackrequests_).id, 0xFFFFFFF0u); }},
      {"CreateStream", 20,
       testing::RealisticReplyBody(20),
       [=](const DispatchClient& c) {
         // A reference into the client's table; it stays good because the client outlives the
         // check.
         const CREATESTREAMRESPONSE& r = Only(c, c.createstreamrequests_);
         EXPECT_EQ(r.token, 77u);
         ASSERT_EQ(r.codecindices.size(), 2u);
         EXPECT_EQ(r.codecindices[0].id, 9u);
         EXPECT_EQ(r.codecindices[0].codec, Codec(2));
         EXPECT_EQ(r.codecindices[0].parameters, "sprop");
         EXPECT_EQ(r.codecindices[0].timestamp, big);
         // An index whose parameters come out empty keeps its place in the list.
         EXPECT_EQ(r.codecindices[1].parameters, "");
       }},
      {"CreateStreamWithoutIndices", 20, Body([](FBB& b) { return quarvex::CreateCreateStreamResponse(b, 5); }),
       [](const DispatchClient& c) { EXPECT_TRUE(Only(c, c.createstreamrequests_).codecindices.empty()); }},
      {"GetAuthenticationNonce", 22, testing::RealisticReplyBody(22),
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.getauthenticationnoncerequests_).nonce, "4f2a9c"); }},
      {"GetFiles", 23,
       testing::RealisticReplyBody(23),
       [](const DispatchClient& c) {
         const GETFILESRESPONSE& r = Only(c, c.getfilesrequests_);
         EXPECT_EQ(r.error.code, 0);
         ASSERT_EQ(r.files.size(), 1u);
         EXPECT_EQ(r.files[0].token, 3u);
         EXPECT_EQ(r.files[0].path, "/srv/a");
         EXPECT_EQ(r.files[0].chunksize, 262144u);
       }},
      {"GetReceivers", 24,
       testing::RealisticReplyBody(24),
       [](const DispatchClient& c) {
         const GETRECEIVERSRESPONSE& r = Only(c, c.getreceiversrequests_);
         ASSERT_EQ(r.receivers.size(), 1u);
         EXPECT_EQ(r.receivers[0].mediauri, "rtsp://cam");
       }},
      {"GetRecordings", 25,
       testing::RealisticReplyBody(25),
       [](const DispatchClient& c) {
         const GETRECORDINGSRESPONSE& r = Only(c, c.getrecordingsrequests_);
         EXPECT_EQ(r.error.code, 0) << r.error.text;
         ASSERT_EQ(r.recordings.size(), 1u);
         EXPECT_EQ(r.recordings[0].token, quarvex::schema::testing::kRecordingToken);
       }},
      {"GetTime", 26, testing::RealisticReplyBody(26),
       [=](const DispatchClient& c) { EXPECT_EQ(Only(c, c.gettimerequests_).time, big); }},
      {"SubscribeHardwareStats", 39,
       testing::RealisticReplyBody(39),
       [](const DispatchClient& c) {
         // Refers to a member of the record inside the client, so nothing is copied and it stays
         // valid for the whole check.
         const quarvex::HARDWARESTATS& s = Only(c, c.subscribehardwarestatsrequests_).hardwarestats;
         EXPECT_EQ(s.time, 99u);
         EXPECT_EQ(s.cpuusage, 0.25);
         EXPECT_EQ(s.totalmemory, 4096u);
         EXPECT_EQ(s.availablememory, 2048u);
         ASSERT_EQ(s.diskstats.size(), 2u);
         EXPECT_EQ(s.diskstats[0].text1, "disk-1");
         EXPECT_EQ(s.diskstats[0].text2, "sda");
         EXPECT_EQ(s.diskstats[0].value3, 2.5);
         EXPECT_EQ(s.diskstats[0].smartstatus, SmartStatus(1));
         ASSERT_EQ(s.diskstats[0].smartattributes.size(), 1u);
         EXPECT_EQ(s.diskstats[0].smartattributes[0].value1, 5);
         EXPECT_EQ(s.diskstats[0].smartattributes[0].value5, 12345u);
         // The first disk has one attribute and the second none, so attributes that were carried
         // over from one disk to the next would show here.
         EXPECT_TRUE(s.diskstats[1].smartattributes.empty());
         ASSERT_EQ(s.gpustats.size(), 1u);
         EXPECT_EQ(s.gpustats[0].text1, "uuid");
         EXPECT_EQ(s.gpustats[0].text2, "");
         EXPECT_EQ(s.gpustats[0].value5, 0x41);  // the low 32 bits only
       }},
      {"SubscribeHardwareStatsWithoutGPUs", 39,
       Body([](FBB& b) {
         return quarvex::CreateSubscribeHardwareStatsResponse(b, quarvex::CreateHardwareStats(b, 1));
       }),
       [](const DispatchClient& c) {
         // The body holds a stats table with nothing but its first field. Absent lists inside it
         // are read as empty, while an absent stats table is a failure with code 9.
         const quarvex::HARDWARESTATS& s = Only(c, c.subscribehardwarestatsrequests_).hardwarestats;
         EXPECT_TRUE(s.diskstats.empty());
         EXPECT_TRUE(s.gpustats.empty());
       }},
      {"SubscribeRecordingJobLog", 40,
       testing::RealisticReplyBody(40),
       [](const DispatchClient& c) {
         const RecordingJobLogs& logs = Only(c, c.subscriberecordingjoblogrequests_).recordingjoblogs;
         ASSERT_EQ(logs.size(), 2u);
         EXPECT_EQ(logs[0].first, 8u);
         ExpectLines(logs[0].second);
         EXPECT_EQ(logs[1].first, 9u);
         // A log without lines is kept as a pair of its number and an empty list; only lines
         // without a text are left out.
         EXPECT_TRUE(logs[1].second.empty());
       }},
      {"SubscribeRecordingJobSourceTrackLog", 41,
       testing::RealisticReplyBody(41),
       [](const DispatchClient& c) {
         const RecordingJobSourceTrackLogs& logs =
             Only(c, c.subscriberecordingjobsourcetracklogrequests_).recordingjobsourcetracklogs;
         ASSERT_EQ(logs.size(), 1u);
         // The key of a log is made of three numbers here; 1, 2 and 3 differ so that swapped
         // fields are caught.
         EXPECT_EQ(logs[0].first.value1, 1u);
         EXPECT_EQ(logs[0].first.value2, 2u);
         EXPECT_EQ(logs[0].first.value3, 3u);
         ExpectLines(logs[0].second);
       }},
      {"SubscribeRecordingLog", 42,
       testing::RealisticReplyBody(42),
       [](const DispatchClient& c) { ExpectLines(Only(c, c.subscriberecordinglogrequests_).messages); }},
      {"SubscribeRecordingTrackLog", 43,
       testing::RealisticReplyBody(43),
       [](const DispatchClient& c) {
         const RecordingTrackLogs& logs = Only(c, c.subscriberecordingtracklogrequests_).recordingtracklogs;
         ASSERT_EQ(logs.size(), 1u);
         // The largest 32-bit value, which would not survive a narrower or signed reading on the
         // way.
         EXPECT_EQ(logs[0].first, 0xFFFFFFFFu);
         ExpectLines(logs[0].second);
       }},
      {"UnsubscribeRecordingJobLog", 47,
       testing::RealisticReplyBody(47),
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.unsubscriberecordingjoblogrequests_).error.code, 0); }},
      {"UnsubscribeRecordingJobSourceTrackLog", 48,
       testing::RealisticReplyBody(48),
       [](const DispatchClient& c) {
         // An unsubscribe reply has nothing to compare but its code. It still needs a body: the
         // same message with an empty one completes with code 4.
         EXPECT_EQ(Only(c, c.unsubscriberecordingjobsourcetracklogrequests_).error.code, 0);
       }},
      {"UnsubscribeRecordingLog", 49,
       testing::RealisticReplyBody(49),
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.unsubscriberecordinglogrequests_).error.code, 0); }},
      {"UnsubscribeRecordingTrackLog", 50,
       testing::RealisticReplyBody(50),
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.unsubscriberecordingtracklogrequests_).error.code, 0); }},
      {"CreateFindMotion", 60, testing::RealisticReplyBody(60),
       [=](const DispatchClient& c) { EXPECT_EQ(Only(c, c.createfindmotionrequests_).token, big); }},
      {"GetSnapshot", 62,
       testing::RealisticReplyBody(62),
       [](const DispatchClient& c) {
         // The data has a zero byte in the middle, so it has to be copied by its length and not as
         // text.
         EXPECT_EQ(Only(c, c.getsnapshotrequests_).data, (std::vector<uint8_t>{0xFF, 0xD8, 0, 0xFF, 0xD9}));
       }},
      {"CreateFindObject", 63, testing::RealisticReplyBody(63),
       [=](const DispatchClient& c) { EXPECT_EQ(Only(c, c.createfindobjectrequests_).token, big); }},
      {"GetObjectTrackStatistics", 73,
       testing::RealisticReplyBody(73),
       [](const DispatchClient& c) {
         const auto& s = Only(c, c.getobjecttrackstatisticsrequests_).objecttrackstatistics;
         ASSERT_EQ(s.size(), 1u);
         // 65535 is the top of an unsigned 16-bit value; read as signed it would come out as -1.
         EXPECT_EQ(s[0].value1, 65535);
         EXPECT_EQ(s[0].value2, 1u);
         EXPECT_EQ(s[0].value4, 3u);
       }},
      {"EnumSerialPorts", 74,
       testing::RealisticReplyBody(74),
       [](const DispatchClient& c) {
         const auto& ports = Only(c, c.enumserialportsrequests_).serialports;
         ASSERT_EQ(ports.size(), 2u);
         EXPECT_EQ(ports[0].text1, "/dev/ttyS0");
         EXPECT_EQ(ports[0].text2, "Port 1");
         // A port with an empty first text stays in the list, so the count of 2 above includes it.
         EXPECT_EQ(ports[1].text1, "");
       }},
      {"GetLocations", 78,
       testing::RealisticReplyBody(78),
       [](const DispatchClient& c) {
         const auto& locations = Only(c, c.getlocationsrequests_).locations;
         ASSERT_EQ(locations.size(), 2u);
         EXPECT_EQ(locations[0].time, 10u);
         ASSERT_TRUE(locations[0].latlong);
         // Exact comparison of doubles is right here: the values are carried over, not calculated.
         EXPECT_EQ(locations[0].latlong->latitude, 51.5);
         EXPECT_EQ(locations[0].latlong->longitude, -0.12);
         EXPECT_EQ(locations[1].time, 11u);
         // A location without a position keeps its time and has an empty optional, so it cannot be
         // mistaken for one at 0, 0.
         EXPECT_FALSE(locations[1].latlong);
       }},
      {"SubscribePluginLog", 82,
       testing::RealisticReplyBody(82),
       [](const DispatchClient& c) { ExpectLines(Only(c, c.subscribepluginlogrequests_).messages); }},
      {"SubscribePluginLogWithoutLines", 82,
       Body([](FBB& b) { return quarvex::CreateSubscribePluginLogResponse(b); }),
       [](const DispatchClient& c) { EXPECT_TRUE(Only(c, c.subscribepluginlogrequests_).messages.empty()); }},
      {"SubscribeUserDevices", 90,
       testing::RealisticReplyBody(90),
       [](const DispatchClient& c) {
         const auto& devices = Only(c, c.subscribeuserdevicesrequests_).userdevices;
         ASSERT_EQ(devices.size(), 1u);
         EXPECT_EQ(devices[0].usertoken, 6u);
         EXPECT_EQ(devices[0].platform, "android");
         EXPECT_EQ(devices[0].device, "pixel");
         EXPECT_EQ(devices[0].lastseen, 1700u);
       }},
      {"UnsubscribeUserDevices", 91,
       testing::RealisticReplyBody(91),
       [](const DispatchClient& c) { EXPECT_EQ(Only(c, c.unsubscribeuserdevicesrequests_).error.code, 0); }},
      {"GetDeviceIdentifier", 108,
       testing::RealisticReplyBody(108),
       [=](const DispatchClient& c) { EXPECT_EQ(Only(c, c.getdeviceidentifierrequests_).deviceidentifier, big); }},
      {"SubscribeFileStatistics", 113,
       testing::RealisticReplyBody(113),
       [](const DispatchClient& c) {
         const quarvex::FILESSTATISTICS& s = Only(c, c.subscribefilestatisticsrequests_).filesstatistics;
         EXPECT_EQ(s.value, 1000u);
         ASSERT_EQ(s.entries.size(), 2u);
         // Looks at the second entry, so a decoder that repeated or stopped at the first would
         // fail.
         EXPECT_EQ(s.entries[1].value1, 4u);
         EXPECT_EQ(s.entries[1].value3, 6u);
       }},
      {"GetRootFolders", 115,
       testing::RealisticReplyBody(115),
       [](const DispatchClient& c) {
         const auto& folders = Only(c, c.getrootfoldersrequests_).folders;
         ASSERT_EQ(folders.size(), 2u);  // the one without its text is left out
         EXPECT_EQ(folders[0].text, "/");
         EXPECT_EQ(folders[0].value, 500u);
         EXPECT_EQ(folders[1].text, "/data");
       }},
      {"GetChildFolders", 8053,
       testing::RealisticReplyBody(8053),
       [](const DispatchClient& c) {
         const GETCHILDFOLDERSRESPONSE& r = Only(c, c.getchildfoldersrequests_);
         // The reply has two lists of texts; their different lengths and contents show that they
         // are not mixed up.
         EXPECT_EQ(r.texts1, (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(r.texts2, (std::vector<std::string>{"c"}));
       }},
  };
}

// Sends each row's body plain, with the error bit clear, to a client of its own. The general
// checks come first, then the row's check looks at the fields of the record.
TEST(DispatchReplyDecodingTest, RealisticRepliesReachTheirRecords) {
  for (const SuccessRow& row : SuccessRows()) {
    SCOPED_TRACE(row.name);
    DispatchClient client;
    client.HandleMessage(false, false, row.message, kSequence, row.body);
    ASSERT_EQ(client.completions_.size(), 1u);
    EXPECT_EQ(client.completions_[0].message, row.message);
    // Checked ahead of the fields so that a body that failed to decode is reported with its error
    // text, not just as a list of wrong values.
    EXPECT_EQ(client.completions_[0].error.code, 0) << client.completions_[0].error.text;
    row.check(client);
  }
}

// Many offsets to one large table: a small body that asks for far more than its budget.
template <typename Element, typename MakeRoot>
Bytes Aliasing(std::function<flatbuffers::Offset<Element>(FBB&)> element, MakeRoot root) {
  // The element is stored once and its offset 20000 times. With a 65536-byte text the body is
  // about 80000 + 65536 bytes, but copying out every element would take 20000 x 65536 = 1310720000
  // bytes. The budget grows by 16 bytes per body byte above its floor and is capped at 256 MiB at
  // most, so the decoder has to give up however large the floor is.
  FBB builder;
  // Built before the vector, since FlatBuffers does not allow an object to be started inside
  // another.
  const flatbuffers::Offset<Element> one = element(builder);
  const std::vector<flatbuffers::Offset<Element>> many(20000, one);
  return Finish(builder, root(builder, builder.CreateVector(many)));
}

// A body sent with the error bit clear, and the code and text its request must complete with. The
// failure is therefore found by the client and not reported by the server.
struct FailureRow {
  const char* name;
  uint16_t message;
  Bytes body;
  uint16_t code;
  std::string text;
};

// Code 4 stands for a body that does not verify, has an invalid element or exceeds the budget, and
// code 9 for a required part that is absent. EnumSerialPorts is the exception, with code 9 for
// garbage. The texts are not uniform either, so a row whose text differs from the usual pattern
// spells it out.
std::vector<FailureRow> FailureRows() {
  // The root offset reads as 0xffffffff, far outside 64 bytes, so verification stops at the first
  // step for any root type.
  const Bytes garbage(64, 0xff);
  // The text that the over-budget rows repeat. The lambdas take it by reference, which is fine
  // because they run while this list is being built.
  const std::string big(65536, 'x');
  // Gives the usual text, e.g. "AddTrackResponse verification failed" for "AddTrackResponse".
  const auto verification = [](const char* root) { return std::string(root) + " verification failed"; };
  return {
      {"AddRecording", 4, garbage, 4, verification("AddRecordingResponse")},
      {"AddRecordingJobShort", 5, Bytes(11, 0), 4, verification("AddRecordingJobResponse")},
      {"AddRecordingJobOneByte", 5, Bytes(1, 0), 4, verification("AddRecordingJobResponse")},
      {"AddTrack", 6, garbage, 4, verification("AddTrackResponse")},
      {"CreateStream", 20, garbage, 4, verification("CreateStreamResponse")},
      {"GetAuthenticationNonce", 22, garbage, 4, verification("GetAuthenticationNonceResponse")},
      // The files list is required by the schema itself, so its absence fails verification.
      {"GetFilesMissing", 23,
       Body([](FBB& b) { return flatbuffers::Offset<quarvex::GetFilesResponse>(b.EndTable(b.StartTable())); }), 4,
       verification("GetFilesResponse")},
      {"GetFilesInvalidFile", 23,
       Body([](FBB& b) {
         // A file with only its first field set. One such entry fails the whole reply with the
         // "invalid file" text, unlike GetRootFolders, where an entry without its text is just
         // left out.
         std::vector<flatbuffers::Offset<quarvex::File>> files = {quarvex::CreateFile(b, 1)};
         return quarvex::CreateGetFilesResponse(b, b.CreateVector(files));
       }),
       4, "GetFilesResponse invalid file"},
      {"GetReceivers", 24, garbage, 4, verification("GetReceiversResponse")},
      {"GetReceiversMissing", 24, Body([](FBB& b) { return quarvex::CreateGetReceiversResponse(b); }), 9,
       "GetReceiversResponse missing receivers"},
      {"GetReceiversInvalid", 24,
       Body([](FBB& b) {
         // A receiver with only its first field. The list is present, so this is code 4 for the
         // element and not code 9 as in the row before.
         std::vector<flatbuffers::Offset<quarvex::Receiver>> receivers = {quarvex::CreateReceiver(b, 1)};
         return quarvex::CreateGetReceiversResponse(b, b.CreateVector(receivers));
       }),
       4, "GetReceiversResponse invalid receiver"},
      {"GetRecordings", 25, garbage, 4, verification("GetRecordingsResponse")},
      {"GetRecordingsMissing", 25, Body([](FBB& b) { return quarvex::CreateGetRecordingsResponse(b); }), 9,
       "GetRecordingsResponse missing Recordings"},
      {"GetRecordingsInvalid", 25,
       Body([](FBB& b) {
         // A recording with only its first field set; it is refused as an element, in the same way
         // as the receiver above.
         std::vector<flatbuffers::Offset<quarvex::Recording>> recordings = {quarvex::CreateRecording(b, 1)};
         return quarvex::CreateGetRecordingsResponse(b, b.CreateVector(recordings));
       }),
       4, "GetRecordingsResponse invalid Recording"},
      {"GetTime", 26, garbage, 4, verification("GetTimeResponse")},
      {"SubscribeHardwareStats", 39, garbage, 4, verification("SubscribeHardwareStatsResponse")},
      {"SubscribeHardwareStatsMissing", 39,
       Body([](FBB& b) { return quarvex::CreateSubscribeHardwareStatsResponse(b); }), 9,
       "SubscribeHardwareStatsResponse missing message"},
      {"SubscribeRecordingJobLog", 40, garbage, 4, verification("SubscribeRecordingJobLogResponse")},
      {"SubscribeRecordingJobLogMissing", 40,
       Body([](FBB& b) { return quarvex::CreateSubscribeRecordingJobLogResponse(b); }), 9,
       "SubscribeRecordingJobLogResponse missing message"},
      {"SubscribeRecordingJobSourceTrackLog", 41, garbage, 4,
       verification("SubscribeRecordingJobSourceTrackLogResponse")},
      {"SubscribeRecordingJobSourceTrackLogMissing", 41,
       Body([](FBB& b) { return quarvex::CreateSubscribeRecordingJobSourceTrackLogResponse(b); }), 9,
       "SubscribeRecordingJobSourceTrackLogResponse missing message"},
      {"SubscribeRecordingLog", 42, garbage, 4, verification("SubscribeRecordingLogResponse")},
      {"SubscribeRecordingLogMissing", 42,
       Body([](FBB& b) { return quarvex::CreateSubscribeRecordingLogResponse(b); }), 9,
       "SubscribeRecordingLogResponse missing message"},
      {"SubscribeRecordingTrackLog", 43, garbage, 4, verification("SubscribeRecordingTrackLogResponse")},
      {"SubscribeRecordingTrackLogMissing", 43,
       Body([](FBB& b) { return quarvex::CreateSubscribeRecordingTrackLogResponse(b); }), 9,
       "SubscribeRecordingTrackLogResponse missing message"},
      {"UnsubscribeRecordingJobLogEmpty", 47, {}, 4, verification("UnsubscribeRecordingJobLogResponse")},
      {"UnsubscribeRecordingJobSourceTrackLogEmpty", 48, {}, 4,
       verification("UnsubscribeRecordingJobSourceTrackLogResponse")},
      {"UnsubscribeRecordingLogEmpty", 49, {}, 4, verification("UnsubscribeRecordingLogResponse")},
      {"UnsubscribeRecordingTrackLogEmpty", 50, {}, 4, verification("UnsubscribeRecordingTrackLogResponse")},
      {"CreateFindMotion", 60, garbage, 4, verification("CreateFindMotionResponse")},
      {"GetSnapshot", 62, garbage, 4, verification("GetSnapshotResponse")},
      {"GetSnapshotMissing", 62, Body([](FBB& b) { return quarvex::CreateGetSnapshotResponse(b, 0, 5); }), 9,
       "GetSnapshotResponse missing Recordings"},
      {"CreateFindObject", 63, garbage, 4, verification("CreateFindObjectResponse")},
      {"GetObjectTrackStatistics", 73, garbage, 4, "GetObjectTrackStatistics verification failed"},
      {"EnumSerialPorts", 74, garbage, 9, "EnumSerialPortsResponse failed verification"},
      {"GetLocations", 78, garbage, 4, verification("GetLocationsResponse")},
      {"SubscribePluginLog", 82, garbage, 4, verification("SubscribePluginLogResponse")},
      {"SubscribeUserDevices", 90, garbage, 4, verification("SubscribeUserDevicesResponse")},
      {"UnsubscribeUserDevicesEmpty", 91, {}, 4, verification("UnsubscribeUserDevicesResponse")},
      // These two read an unverifiable body as an error reply, which it is not either.
      {"GetDeviceIdentifier", 108, garbage, 4,
       "struct quarvex::client::GETDEVICEIDENTIFIERRESPONSE Verification failed"},
      {"GetChildFolders", 8053, garbage, 4, "struct quarvex::client::GETCHILDFOLDERSRESPONSE Verification failed"},
      {"SubscribeFileStatistics", 113, garbage, 4, verification("SubscribeFileStatisticsResponse")},
      {"SubscribeFileStatisticsMissing", 113,
       Body([](FBB& b) { return quarvex::CreateSubscribeFileStatisticsResponse(b); }), 9,
       "SubscribeFileStatisticsResponse missing message"},
      {"GetRootFolders", 115, garbage, 4, verification("GetRootFoldersResponse")},
      // Over the decode budget: the verification failure.
      {"GetRootFoldersOverBudget", 115,
       Aliasing<quarvex::RootFolder>(
           [&](FBB& b) { return quarvex::CreateRootFolder(b, b.CreateString(big), 1); },
           [](FBB& b, auto folders) { return quarvex::CreateGetRootFoldersResponse(b, folders); }),
       4, verification("GetRootFoldersResponse")},
      {"SubscribeRecordingLogOverBudget", 42,
       Aliasing<quarvex::LogMessage>(
           [&](FBB& b) { return quarvex::CreateLogMessage(b, 1, 2, b.CreateString(big)); },
           [](FBB& b, auto lines) { return quarvex::CreateSubscribeRecordingLogResponse(b, lines); }),
       4, verification("SubscribeRecordingLogResponse")},
      {"GetChildFoldersOverBudget", 8053,
       [&] {
         // Called on the spot to give the row its body. The list elements are the strings
         // themselves, 20000 offsets to one text of 65536 bytes, and running over the budget ends
         // in the same text as garbage does for this message.
         FBB b;
         const auto one = b.CreateString(big);
         const std::vector<flatbuffers::Offset<flatbuffers::String>> many(20000, one);
         return Finish(b, quarvex::CreateGetChildFoldersResponse(b, b.CreateVector(many)));
       }(),
       4, "struct quarvex::client::GETCHILDFOLDERSRESPONSE Verification failed"},
  };
}

// A body that cannot be decoded must not leave its request waiting, nor complete it twice: exactly
// one completion is expected, under the message and sequence of the frame.
TEST(DispatchReplyDecodingTest, EachFailureCompletesItsRequestOnceWithItsCodeAndText) {
  for (const FailureRow& row : FailureRows()) {
    SCOPED_TRACE(row.name);
    DispatchClient client;
    client.HandleMessage(false, false, row.message, kSequence, row.body);
    ASSERT_EQ(client.completions_.size(), 1u);
    EXPECT_EQ(client.completions_[0].message, row.message);
    EXPECT_EQ(client.completions_[0].sequence, kSequence);
    EXPECT_EQ(client.completions_[0].error.code, row.code);
    // Compared in full, so a change to the wording of any failure has to be made in the rows too.
    EXPECT_EQ(client.completions_[0].error.text, row.text);
  }
}

// Error replies and compressed bodies take the same road for every reply kind.
TEST(DispatchReplyDecodingTest, ServerErrorsAndCompressedBodiesReachEveryDecodedReply) {
  for (const SuccessRow& row : SuccessRows()) {
    SCOPED_TRACE(row.name);
    // The error reply and the compressed one go to separate clients, because the row's check
    // expects exactly one completion on the client it is given.
    DispatchClient failed;
    // The body is an error table whatever the message, and the error bit decides how it is read.
    // 77 is not a code that the failure rows expect from the client itself, so it can only come
    // from the body.
    failed.HandleMessage(true, false, row.message, kSequence, ErrorBody(77, "refused"));
    ASSERT_EQ(failed.completions_.size(), 1u);
    EXPECT_EQ(failed.completions_[0].error.code, 77);
    EXPECT_EQ(failed.completions_[0].error.text, "refused");
    // For the row without a body only the error reply is tried.
    if (row.body.empty()) continue;
    DispatchClient compressed;
    compressed.HandleMessage(false, true, row.message, kSequence, testing::Deflate(row.body));
    // The same check as for the plain body: compression must make no difference to the record.
    row.check(compressed);
  }
}

// A reply whose body is an error table with the error bit clear: GetDeviceIdentifier hands it to
// the error path only when it does not verify as its own table.
TEST(DispatchReplyDecodingTest, GetChildFoldersReadsAnUnverifiableBodyAsAnErrorReply) {
  // The error bit is clear, so the reply's own table is tried first and the error table second.
  // The server's code 12 and text come through; garbage, which is neither, ends with code 4 in the
  // failure rows.
  DispatchClient client;
  // The error table has a string at voffset 6, which this reply reads as a list of strings: it
  // cannot verify as the reply's own table.
  client.HandleMessage(false, false, 8053, kSequence, ErrorBody(12, "no such folder"));
  ASSERT_EQ(client.getchildfoldersrequests_.Records().size(), 1u);
  EXPECT_EQ(client.getchildfoldersrequests_.Records()[0].second.error.code, 12);
  EXPECT_EQ(client.getchildfoldersrequests_.Records()[0].second.error.text, "no such folder");
}

// The sample state with every list filled decodes to its last lists, so that its fuzz seed
// (reply-SubscribeFullState) reaches every converter of the state, the network interfaces among
// them.
TEST(DispatchReplyDecodingTest, TheSampleStateWithEveryListDecodesToItsLastList) {
  DispatchClient client;
  client.HandleMessage(false, false, 37, kSequence, quarvex::schema::testing::BuildSampleSubscribeResponse());
  ASSERT_EQ(client.subscriberequests_.Records().size(), 1u);
  const SUBSCRIBERESPONSE& state = client.subscriberequests_.Records()[0].second;
  // Stops here with the error text if the state did not decode, since the lists below would then
  // be empty.
  ASSERT_EQ(state.error.code, 0) << state.error.text;
  // Each size is asserted before the element is used, because indexing an empty vector is
  // undefined. The path goes from the node to its recordings, so nested lists are covered as well.
  ASSERT_EQ(state.nodes.size(), 1u);
  ASSERT_EQ(state.nodes[0].recordings.size(), 1u);
  EXPECT_EQ(state.nodes[0].recordings[0].name, "Remote");
  ASSERT_EQ(state.networkinterfaces.size(), 1u);
  EXPECT_EQ(state.networkinterfaces[0].text1, "eth0");
  EXPECT_EQ(state.networkinterfaces[0].address2.text, "fe80::1");
  ASSERT_EQ(state.networkinterfaces[0].addresses.size(), 1u);
  EXPECT_EQ(state.networkinterfaces[0].addresses[0].value, 24);
  EXPECT_EQ(state.smtpservers.size(), 1u);
}

}  // namespace
}  // namespace quarvex::client

namespace quarvex::client {
namespace {

// Writes one fuzz seed per realistic reply (and the full server state) in the dispatch fuzz
// target's input form. Run by hand when the rows change:
//   client_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteDispatchFuzzSeeds'
// with QUARVEX_SEED_DIR set to fuzz/corpus/client_dispatch_fuzz.
TEST(DispatchReplyDecodingTest, DISABLED_WriteDispatchFuzzSeeds) {
  const char* directory = std::getenv("QUARVEX_SEED_DIR");
  // Has to come before `write` is used: building a std::string from a null pointer is undefined,
  // and the ASSERT ends the test when the variable is not set.
  ASSERT_NE(directory, nullptr);
  auto write = [&](const std::string& name, uint16_t message, const Bytes& body) {
    // A seven-byte header in front of the body, with message and size stored low byte first:
    // message 8053 is 0x1F75 and gives 0x75, 0x1F; a body of 300 bytes is 0x012C and gives 0x2C,
    // 0x01. Two bytes hold sizes up to 65535, so a seed's body has to stay within that.
    Bytes seed = {0, static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8), 1, 0,
                  static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    seed.insert(seed.end(), body.begin(), body.end());
    // The temporary stream writes and closes the file within this statement. Binary mode keeps
    // newline bytes as they are on every platform. The directory must exist already, as opening a
    // file does not create it.
    std::ofstream(std::string(directory) + "/reply-" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  };
  // The row name becomes the file name, so names have to be unique among the rows: a second row of
  // the same name would overwrite the first one's seed.
  for (const SuccessRow& row : SuccessRows()) write(row.name, row.message, row.body);
  // The state has no row of its own in SuccessRows, so its seed is added here.
  write("SubscribeFullState", 37, quarvex::schema::testing::BuildSampleSubscribeResponse());
}

}  // namespace
}  // namespace quarvex::client
