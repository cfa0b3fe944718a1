/*
 * Checks how the response records are built: by default, from an Error, from results and by
 * copying. Every record in the request list goes through the same macro-generated checks, and the
 * later tests look at the results of chosen records. The two server state records get tests of
 * their own, because their success constructors take a long argument list that is generated from a
 * member list and so depends on the order of the members.
 */
#include "client/response_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvex::client {
namespace {

// Every record of the list: success by default, and made from an error it carries that error.
TEST(ResponseRecords, EveryRecordStartsFromSuccessOrFromAnError) {
  const Error failure(10, "Operation cancelled");
// The braces give each record its own scope, so the same variable names can be used for all of
// them, and #RECORD puts the failing record's name in the message. The block also makes the build
// require a default, an Error and a copy constructor of each record.
#define QUARVEX_CHECK_RECORD(number, Request, request, RECORD, shape, reply, timeout) \
  {                                                                                   \
    const RECORD success;                                                             \
    EXPECT_EQ(success.error.code, 0) << #RECORD;                                      \
    EXPECT_TRUE(success.error.text.empty()) << #RECORD;                               \
    const RECORD failed(failure);                                                     \
    EXPECT_EQ(failed.error.code, 10) << #RECORD;                                      \
    EXPECT_EQ(failed.error.text, "Operation cancelled") << #RECORD;                   \
    const RECORD copy = failed;                                                       \
    EXPECT_EQ(copy.error.text, "Operation cancelled") << #RECORD;                     \
  }
  QUARVEX_REQUEST_KINDS(QUARVEX_CHECK_RECORD)
#undef QUARVEX_CHECK_RECORD
}

TEST(ResponseRecords, ErrorConstructorLeavesResultsNeutral) {
  const Error timeout(11, "Operation timeout");
  EXPECT_EQ(ADDRECORDINGRESPONSE(timeout).token, 0u);
  EXPECT_EQ(ADDRECORDINGJOBRESPONSE(timeout).token, 0u);
  // This record's result is called `id`, where the two above have `token`.
  EXPECT_EQ(ADDTRACKRESPONSE(timeout).id, 0u);
  EXPECT_TRUE(GETFILESRESPONSE(timeout).files.empty());
  EXPECT_TRUE(GETAUTHENTICATIONNONCERESPONSE(timeout).nonce.empty());
  EXPECT_TRUE(CREATESTREAMRESPONSE(timeout).codecindices.empty());
  EXPECT_TRUE(GETCHILDFOLDERSRESPONSE(timeout).texts1.empty());

  // The numbers inside the nested record must be zero too, not left unset, since a caller may read
  // them without looking at the error first.
  const SUBSCRIBEHARDWARESTATSRESPONSE stats(timeout);
  EXPECT_EQ(stats.error.code, 11);
  EXPECT_EQ(stats.hardwarestats.time, 0u);
  EXPECT_EQ(stats.hardwarestats.cpuusage, 0.0);
  EXPECT_EQ(stats.hardwarestats.totalmemory, 0u);
  EXPECT_EQ(stats.hardwarestats.availablememory, 0u);
  EXPECT_TRUE(stats.hardwarestats.diskstats.empty());
  EXPECT_TRUE(stats.hardwarestats.gpustats.empty());

  const SUBSCRIBEFILESSTATISTICSRESPONSE files(timeout);
  EXPECT_EQ(files.filesstatistics.value, 0u);
  EXPECT_TRUE(files.filesstatistics.entries.empty());
}

TEST(ResponseRecords, SuccessConstructorCopiesResults) {
  std::vector<CODECINDEX> codecs = {{1, Codec{96}, "a", 10}, {2, Codec{97}, "b", 20}, {3, Codec{0}, "c", 30}};
  const CREATESTREAMRESPONSE stream(77, codecs);
  // The source is changed and then emptied after the record was made. The record must still hold
  // three entries with "a" in the first, which shows that it has its own copy.
  codecs[0].parameters = "changed";
  codecs.clear();
  EXPECT_EQ(stream.error.code, 0);
  EXPECT_EQ(stream.token, 77u);
  ASSERT_EQ(stream.codecindices.size(), 3u);
  EXPECT_EQ(stream.codecindices[0].parameters, "a");
  EXPECT_EQ(stream.codecindices[2].timestamp, 30u);

  // Three cases of an optional position: given, left out, and given as a default LATLONG. The
  // third must count as present, so a default position isn't taken for a missing one.
  const GETLOCATIONSRESPONSE locations({LOCATION(1, LATLONG{1.0, 2.0}), LOCATION(2), LOCATION(3, LATLONG{})});
  ASSERT_EQ(locations.locations.size(), 3u);
  EXPECT_TRUE(locations.locations[0].latlong);
  EXPECT_FALSE(locations.locations[1].latlong);
  EXPECT_EQ(locations.locations[1].time, 2u);
  EXPECT_TRUE(locations.locations[2].latlong);

  // Each log is a pair of a track key and its list of messages, so `first` is the key and `second`
  // the messages.
  const SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE logs(
      {{RECORDINGJOBSOURCETRACKKEY{1, 2, 3}, {LOGMESSAGE{5, Severity::Error, "lost"}}}});
  ASSERT_EQ(logs.recordingjobsourcetracklogs.size(), 1u);
  EXPECT_EQ(logs.recordingjobsourcetracklogs[0].first.value3, 3u);
  EXPECT_EQ(logs.recordingjobsourcetracklogs[0].second[0].message, "lost");

  // Both arguments are lists of strings, so the compiler wouldn't notice if they were swapped.
  // Their lengths, 1 and 2, would show it.
  const GETCHILDFOLDERSRESPONSE folders({"a"}, {"b", "c"});
  EXPECT_EQ(folders.texts1, std::vector<std::string>{"a"});
  EXPECT_EQ(folders.texts2.size(), 2u);
}

TEST(ResponseRecords, CopiesOfNestedResultsAreIndependent) {
  RECORDING recording;
  recording.jobs = {RECORDINGJOB{1, "job", true, 0, {}}};
  const GETRECORDINGSRESPONSE original({recording});
  // The change below lies three levels down, recording, job, name, so a copy that shared any of
  // these levels would alter the original as well.
  GETRECORDINGSRESPONSE copy = original;
  copy.recordings[0].jobs[0].name = "other";
  copy.error = Error(4, "changed");
  EXPECT_EQ(original.recordings[0].jobs[0].name, "job");
  EXPECT_EQ(original.error.code, 0);
}

TEST(ServerStateResponses, FromAnErrorEverythingIsEmpty) {
  const SUBSCRIBERESPONSE state(Error(10, "Operation cancelled"));
  EXPECT_EQ(state.error.code, 10);
  EXPECT_EQ(state.error.text, "Operation cancelled");
  EXPECT_EQ(state.version.major, 0u);
  EXPECT_EQ(state.version.minor, 0u);
  EXPECT_EQ(state.version.build, 0u);
  EXPECT_FALSE(state.latlong);
  EXPECT_EQ(state.value1, 0);  // voffset 10
  EXPECT_EQ(state.value4, 0u);  // voffset 44
  // The conditions are joined, so a failure here doesn't tell which of the three lists had
  // entries.
  EXPECT_TRUE(state.serverlogmessages.empty() && state.recordings.empty() && state.smtpservers.empty());
  EXPECT_TRUE(state.mqtt.hostname.empty());
  EXPECT_EQ(state.mqtt.port, 0);
  EXPECT_EQ(state.ldap.value2, 0);
  EXPECT_TRUE(state.ldap.text1.empty());

  const GETSTATERESPONSE short_state(Error(11, "Operation timeout"));
  EXPECT_EQ(short_state.error.code, 11);
  EXPECT_FALSE(short_state.latlong);
  EXPECT_TRUE(short_state.layouts.empty());
}

TEST(ServerStateResponses, LayoutsStandBeforeMapsAndTheShortStateEndsWithThePosition) {
  const SUBSCRIBERESPONSE state;
  // Within one object, members declared later have higher addresses, so comparing addresses checks
  // the order of declaration. Moving a member past one of these neighbours fails here.
  EXPECT_LT(static_cast<const void*>(&state.value3), static_cast<const void*>(&state.layouts));
  EXPECT_LT(static_cast<const void*>(&state.layouts), static_cast<const void*>(&state.maps));
  EXPECT_LT(static_cast<const void*>(&state.maps), static_cast<const void*>(&state.mountpoints));
  EXPECT_LT(static_cast<const void*>(&state.error), static_cast<const void*>(&state.text1));

  const GETSTATERESPONSE short_state;
  EXPECT_LT(static_cast<const void*>(&short_state.value3), static_cast<const void*>(&short_state.layouts));
  // The short state has its position after the mount points.
  EXPECT_LT(static_cast<const void*>(&short_state.mountpoints), static_cast<const void*>(&short_state.latlong));
}

TEST(ServerStateResponses, SuccessConstructorTakesThePayloadInMemberOrder) {
  SUBSCRIBEPAYLOAD payload;
  payload.text1 = "server";
  payload.value1 = -5;
  payload.version = utility::Version(1, 44, 0);
  payload.serverlogmessages = {LOGMESSAGE{1, Severity::Info, "started"}};
  payload.layouts = {LAYOUT{1, 0, "grid", {}, false}};
  payload.latlong = LATLONG{51.5, -0.1};
  payload.mqtt.port = 1883;
  payload.ldap.value2 = 389;
  payload.apistate = APIState{2};
  payload.apikey = "key";
  payload.smtpservers = {SMTPSERVER{}};
// The state macros apply the first form to the first member and the second, with its leading
// comma, to the rest. Members x, y, z thus become `source.x, source.y, source.z`, a complete
// argument list with no stray comma.
#define QUARVEX_ARG_FIRST(type, name) source.name
#define QUARVEX_ARG(type, name) , source.name
  // The macros read from whatever is called `source` where they are expanded, so the name must
  // stay as it is.
  const SUBSCRIBEPAYLOAD& source = payload;
  const SUBSCRIBERESPONSE state(QUARVEX_SUBSCRIBE_STATE(QUARVEX_ARG_FIRST, QUARVEX_ARG));
  EXPECT_EQ(state.error.code, 0);
  EXPECT_EQ(state.text1, "server");
  EXPECT_EQ(state.value1, -5);
  EXPECT_EQ(state.version.minor, 44u);
  ASSERT_EQ(state.serverlogmessages.size(), 1u);
  EXPECT_TRUE(state.serverlogmessages[0] == payload.serverlogmessages[0]);
  EXPECT_EQ(state.layouts[0].name, "grid");
  // The position is dereferenced on the next line, so the test must stop here if it is missing.
  ASSERT_TRUE(state.latlong);
  EXPECT_EQ(state.latlong->latitude, 51.5);
  EXPECT_EQ(state.mqtt.port, 1883);
  EXPECT_EQ(state.ldap.value2, 389);
  EXPECT_EQ(state.apistate, APIState{2});
  EXPECT_EQ(state.smtpservers.size(), 1u);

  GETSTATEPAYLOAD short_payload;
  short_payload.maps = {MAP{3, "floor", "", "", 0}};
  short_payload.latlong = LATLONG{};
  // The lambda's parameter is also called `source` and hides the one above, so the same two macros
  // now read the short payload.
  const GETSTATERESPONSE short_state = [&](const GETSTATEPAYLOAD& source) {
    return GETSTATERESPONSE(QUARVEX_GETSTATE_STATE(QUARVEX_ARG_FIRST, QUARVEX_ARG));
  }(short_payload);
#undef QUARVEX_ARG
#undef QUARVEX_ARG_FIRST
  EXPECT_EQ(short_state.maps[0].name, "floor");
  // The payload held a default LATLONG, which must arrive as a present position.
  EXPECT_TRUE(short_state.latlong);
}

}  // namespace
}  // namespace quarvex::client
