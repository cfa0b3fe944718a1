/*
 * Compares the request list, both as the array kRequestKinds and as the macro
 * QUARVEX_REQUEST_KINDS, with expectations written out by hand. The whole list is checked for its
 * size, for unique names and numbers, and for the exact set of record names; chosen rows are then
 * checked field by field. The expected record names serve two tests, once against the array's text
 * and once against the type names. A change to the request list therefore usually needs the
 * totals, the names and perhaps the exceptions here changed with it.
 */
#include "client/response_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/response_records.h"

namespace quarvex::client {
namespace {

// The response record names as the protocol spells them (GETOBJECTTRACKSTATISTICSSRESPONSE
// with a double S, SUBSCRIBEFILESSTATISTICSRESPONSE with FILES), in alphabetical order.
const std::vector<std::string> kExpectedRecords = {
    "ADDBOOKMARKRESPONSE", "ADDDISPLAYRESPONSE", "ADDEVENTACTIONRESPONSE", "ADDFILERESPONSE",
    "ADDGROUPRESPONSE", "ADDLAYOUTRESPONSE", "ADDMAPRESPONSE", "ADDMEDIAPROFILERESPONSE",
    "ADDNODERESPONSE", "ADDONVIFUSERRESPONSE", "ADDPLUGINRESPONSE", "ADDRECEIVERRESPONSE",
    "ADDRECORDINGJOBRESPONSE", "ADDRECORDINGRESPONSE", "ADDRTMPOUTPUTRESPONSE",
    "ADDSCHEDULERESPONSE", "ADDSMTPSERVERRESPONSE", "ADDTRACK2RESPONSE", "ADDTRACKRESPONSE",
    "ADDUSERRESPONSE", "AUTHENTICATEDISPLAYRESPONSE", "AUTHENTICATENODERESPONSE",
    "AUTHENTICATERESPONSE", "CHANGEBOOKMARKRESPONSE", "CHANGEEVENTACTIONRESPONSE",
    "CHANGEGROUPRESPONSE", "CHANGELAYOUTNAMERESPONSE", "CHANGELAYOUTRESPONSE",
    "CHANGEMAPRESPONSE", "CHANGEONVIFUSERRESPONSE", "CHANGEPLUGINRESPONSE",
    "CHANGERECEIVERRESPONSE", "CHANGERECORDINGJOBRESPONSE", "CHANGERECORDINGRESPONSE",
    "CHANGERTMPOUTPUTRESPONSE", "CHANGESCHEDULERESPONSE", "CHANGESMTPSERVERRESPONSE",
    "CHANGETRACK2RESPONSE", "CHANGETRACKRESPONSE", "CHANGEUSERRESPONSE", "CONTROLSTREAMRESPONSE",
    "CREATEFINDMOTIONRESPONSE", "CREATEFINDOBJECTRESPONSE", "CREATESTREAMRESPONSE",
    "DESTROYFINDMOTIONRESPONSE", "DESTROYFINDOBJECTRESPONSE", "DESTROYSTREAMRESPONSE",
    "DISCOVERYBROADCASTRESPONSE", "ENUMSERIALPORTSRESPONSE", "GETAUTHENTICATIONNONCERESPONSE",
    "GETCHILDFOLDERSRESPONSE", "GETDEVICEIDENTIFIERRESPONSE", "GETFILESRESPONSE",
    "GETLOCATIONSRESPONSE", "GETOBJECTTRACKSTATISTICSSRESPONSE", "GETRECEIVERSRESPONSE",
    "GETRECORDINGSRESPONSE", "GETROOTFOLDERSRESPONSE", "GETSNAPSHOTRESPONSE", "GETSTATERESPONSE",
    "GETTIMERESPONSE", "KEEPALIVERESPONSE", "MOUNTFILERESPONSE", "REBOOTRESPONSE",
    "REMOVEBOOKMARKRESPONSE", "REMOVECLIPRESPONSE", "REMOVEDISPLAYRESPONSE",
    "REMOVEEVENTACTIONRESPONSE", "REMOVEFILERESPONSE", "REMOVEGROUPRESPONSE",
    "REMOVELAYOUTRESPONSE", "REMOVEMAPRESPONSE", "REMOVEMEDIAPROFILERESPONSE",
    "REMOVENODERESPONSE", "REMOVEONVIFUSERRESPONSE", "REMOVEPLUGINRESPONSE",
    "REMOVERECEIVERRESPONSE", "REMOVERECORDINGJOBRESPONSE", "REMOVERECORDINGJOBSOURCERESPONSE",
    "REMOVERECORDINGRESPONSE", "REMOVERTMPOUTPUTRESPONSE", "REMOVESCHEDULERESPONSE",
    "REMOVESHELLYDEVICERESPONSE", "REMOVESMTPSERVERRESPONSE", "REMOVETRACKRESPONSE",
    "REMOVETRACKSRESPONSE", "REMOVEUSERRESPONSE", "RENAMESHELLYDEVICERESPONSE", "SETAPIRESPONSE",
    "SETCLOUDREPORTINGRESPONSE", "SETDISPLAYPANERESPONSE", "SETDISPLAYRESPONSE",
    "SETDVLAAPIKEYRESPONSE", "SETGPSDEVICERESPONSE", "SETGUIORDERRESPONSE",
    "SETHTTPPORTSRESPONSE", "SETIORESPONSE", "SETLDAPRESPONSE", "SETLOCATIONRESPONSE",
    "SETLOCATIONRETENTIONTIMERESPONSE", "SETMEDIAPROFILERESPONSE", "SETMQTTRESPONSE",
    "SETNAMERESPONSE", "SETOPENSTREETMAPBASEURISRESPONSE", "SETTELEGRAMBOTTOKENRESPONSE",
    "SETUPNPENABLEDRESPONSE", "SHELLYDEVICEOUTPUTDISABLEOVERRIDERESPONSE",
    "SHELLYDEVICEOUTPUTOVERRIDERESPONSE", "SUBSCRIBEDISCOVERYRESPONSE",
    "SUBSCRIBEFILESSTATISTICSRESPONSE", "SUBSCRIBEHARDWARESTATSRESPONSE",
    "SUBSCRIBEOBJECTSRESPONSE", "SUBSCRIBEPLUGINLOGRESPONSE", "SUBSCRIBERECORDINGJOBLOGRESPONSE",
    "SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE", "SUBSCRIBERECORDINGLOGRESPONSE",
    "SUBSCRIBERECORDINGTRACKLOGRESPONSE", "SUBSCRIBERESPONSE", "SUBSCRIBEUSERDEVICESRESPONSE",
    "UNMOUNTFILERESPONSE", "UNSUBSCRIBEDISCOVERYRESPONSE", "UNSUBSCRIBEFILESSTATISTICSRESPONSE",
    "UNSUBSCRIBEHARDWARESTATSRESPONSE", "UNSUBSCRIBEPLUGINLOGRESPONSE",
    "UNSUBSCRIBERECORDINGJOBLOGRESPONSE", "UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE",
    "UNSUBSCRIBERECORDINGLOGRESPONSE", "UNSUBSCRIBERECORDINGTRACKLOGRESPONSE",
    "UNSUBSCRIBEUSERDEVICESRESPONSE",
};

// Kinds may share a record, so the set is smaller than the list: ControlStream and ControlStream2
// to 4 all give CONTROLSTREAMRESPONSE, which turns 132 kinds into 129 names.
std::set<std::string> DistinctRecords() {
  std::set<std::string> records;
  for (const auto& kind : kRequestKinds) records.emplace(kind.record);
  return records;
}

TEST(RequestKinds, ListEveryKindOnceAndEveryRecordByItsExactName) {
  // Counts kinds, not records. Adding a request changes this number, and the record counts below
  // too unless it shares an existing record.
  EXPECT_EQ(kRequestKinds.size(), 132u);

  std::set<std::string> requests;
  std::set<uint16_t> messages;
  for (const auto& kind : kRequestKinds) {
    // emplace returns false in `second` when the value is already there, so a repeated name or
    // number fails at the second kind that uses it, and the message names that kind.
    EXPECT_TRUE(requests.emplace(kind.request).second) << kind.request;
    EXPECT_TRUE(messages.emplace(kind.message).second) << kind.request;
  }

  const std::set<std::string> expected(kExpectedRecords.begin(), kExpectedRecords.end());
  // Guards the expectation itself: a name typed twice in the vector would vanish in the set, and
  // this count would then fall short of 129.
  ASSERT_EQ(expected.size(), 129u);
  EXPECT_EQ(DistinctRecords(), expected);

  // A kind marked Shared uses a record that another kind brings in. With three such kinds, 132 - 3
  // = 129, which must agree with the number of distinct names.
  const auto declared = std::count_if(kRequestKinds.begin(), kRequestKinds.end(),
                                      [](const RequestKind& k) { return k.shape != RecordShape::Shared; });
  EXPECT_EQ(declared, 129);
  // Of the 129 kinds that aren't Shared, 28 have the Payload shape, which leaves 101 with some
  // other shape.
  const auto withresults = std::count_if(kRequestKinds.begin(), kRequestKinds.end(),
                                         [](const RequestKind& k) { return k.shape == RecordShape::Payload; });
  EXPECT_EQ(withresults, 28);
}

TEST(RequestKinds, RecordTypeNamesComeFromTheList) {
  std::vector<std::string> names;
// The list macro calls its argument once for each kind with seven values. Only RECORD is used
// here, as a type and not as text, so a record that isn't declared stops the build.
#define QUARVEX_COLLECT_NAME(number, Request, request, RECORD, shape, reply, timeout) \
  names.emplace_back(ResponseTypeName<RECORD>());
  QUARVEX_REQUEST_KINDS(QUARVEX_COLLECT_NAME)
#undef QUARVEX_COLLECT_NAME
  std::set<std::string> distinct(names.begin(), names.end());
  // Sets are compared because a shared record is collected once for each kind that uses it. The
  // expected text is the record's name behind "struct " and the namespace.
  std::set<std::string> expected;
  for (const auto& record : kExpectedRecords) expected.emplace("struct quarvex::client::" + record);
  EXPECT_EQ(distinct, expected);

  // Two names are also written out in full, so the check doesn't rest only on the prefix put
  // together above.
  EXPECT_EQ(ResponseTypeName<ADDBOOKMARKRESPONSE>(), "struct quarvex::client::ADDBOOKMARKRESPONSE");
  EXPECT_EQ(ResponseTypeName<GETOBJECTTRACKSTATISTICSSRESPONSE>(),
            "struct quarvex::client::GETOBJECTTRACKSTATISTICSSRESPONSE");
}

TEST(RequestKinds, NumbersRepliesAndTimeoutsOfChosenKinds) {
  // The rows cover the reply bodies Header, Table and State and the time-outs 10, 50, 60, 120 and
  // 300. Neither follows from the name: AddTrack is answered with a Table but AddTrack2 with a
  // Header, and UnsubscribeRecordingLog with a Table but UnsubscribeFileStatistics with a Header.
  // AddFile shows that 0 is an ordinary message number, so it can't be used to mean "no request".
  const struct {
    const char* request;
    uint16_t message;
    const char* record;
    ReplyBody reply;
    int32_t timeout;
  } cases[] = {
      {"AddFile", 0, "ADDFILERESPONSE", ReplyBody::Header, 300},
      {"AddRecordingJob", 5, "ADDRECORDINGJOBRESPONSE", ReplyBody::Table, 10},
      {"AddTrack", 6, "ADDTRACKRESPONSE", ReplyBody::Table, 50},
      {"ControlStream", 16, "CONTROLSTREAMRESPONSE", ReplyBody::Header, 10},
      {"ControlStream4", 19, "CONTROLSTREAMRESPONSE", ReplyBody::Header, 10},
      {"KeepAlive", 27, "KEEPALIVERESPONSE", ReplyBody::Header, 10},
      {"RemoveRecording", 33, "REMOVERECORDINGRESPONSE", ReplyBody::Header, 120},
      {"RemoveTrack", 35, "REMOVETRACKRESPONSE", ReplyBody::Header, 60},
      {"Subscribe", 37, "SUBSCRIBERESPONSE", ReplyBody::State, 10},
      {"UnsubscribeRecordingLog", 49, "UNSUBSCRIBERECORDINGLOGRESPONSE", ReplyBody::Table, 10},
      {"GetState", 58, "GETSTATERESPONSE", ReplyBody::State, 10},
      {"GetSnapshot", 62, "GETSNAPSHOTRESPONSE", ReplyBody::Table, 120},
      {"AddTrack2", 65, "ADDTRACK2RESPONSE", ReplyBody::Header, 50},
      {"GetObjectTrackStatistics", 73, "GETOBJECTTRACKSTATISTICSSRESPONSE", ReplyBody::Table, 10},
      {"UnsubscribeUserDevices", 91, "UNSUBSCRIBEUSERDEVICESRESPONSE", ReplyBody::Table, 10},
      {"AddMediaProfile", 93, "ADDMEDIAPROFILERESPONSE", ReplyBody::Header, 50},
      {"SetMediaProfile", 94, "SETMEDIAPROFILERESPONSE", ReplyBody::Header, 60},
      {"AddNode", 111, "ADDNODERESPONSE", ReplyBody::Header, 50},
      {"SubscribeFileStatistics", 113, "SUBSCRIBEFILESSTATISTICSRESPONSE", ReplyBody::Table, 10},
      {"UnsubscribeFileStatistics", 114, "UNSUBSCRIBEFILESSTATISTICSRESPONSE", ReplyBody::Header, 10},
      {"RemoveSMTPServer", 136, "REMOVESMTPSERVERRESPONSE", ReplyBody::Header, 10},
      {"GetChildFolders", 8053, "GETCHILDFOLDERSRESPONSE", ReplyBody::Table, 10},
  };
  // Indexed by request name. emplace keeps the first of two equal names; that there are none is
  // checked by the first test.
  std::map<std::string, RequestKind> byrequest;
  for (const auto& kind : kRequestKinds) byrequest.emplace(kind.request, kind);
  for (const auto& c : cases) {
    const auto it = byrequest.find(c.request);
    // Stops the test before `it` is dereferenced when a chosen request is no longer in the list.
    ASSERT_NE(it, byrequest.end()) << c.request;
    EXPECT_EQ(it->second.message, c.message) << c.request;
    EXPECT_EQ(it->second.record, c.record) << c.request;
    EXPECT_EQ(it->second.reply, c.reply) << c.request;
    EXPECT_EQ(it->second.timeout, c.timeout) << c.request;
  }
}

TEST(RequestKinds, RecordsAreNamedAfterTheirRequest) {
  // The requests whose record isn't simply the name in capitals plus RESPONSE. By that rule
  // GetObjectTrackStatistics would give GETOBJECTTRACKSTATISTICSRESPONSE, with one S fewer than
  // the real record. ControlStream itself follows the rule and so isn't listed.
  const std::map<std::string, std::string> exceptions = {
      {"ControlStream2", "CONTROLSTREAMRESPONSE"},
      {"ControlStream3", "CONTROLSTREAMRESPONSE"},
      {"ControlStream4", "CONTROLSTREAMRESPONSE"},
      {"GetObjectTrackStatistics", "GETOBJECTTRACKSTATISTICSSRESPONSE"},
      {"SubscribeFileStatistics", "SUBSCRIBEFILESSTATISTICSRESPONSE"},
      {"UnsubscribeFileStatistics", "UNSUBSCRIBEFILESSTATISTICSRESPONSE"},
  };
  for (const auto& kind : kRequestKinds) {
    std::string upper(kind.request);
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto exception = exceptions.find(std::string(kind.request));
    // An entry in the map wins over the rule. KeepAlive has none, so it becomes KEEPALIVE and then
    // KEEPALIVERESPONSE.
    const std::string expected = exception != exceptions.end() ? exception->second : upper + "RESPONSE";
    EXPECT_EQ(kind.record, expected) << kind.request;
  }
}

TEST(RequestKinds, NumbersOutsideTheListAreNotRequests) {
  // Samples of numbers that no request may take, some between used ones and some just past them:
  // 137 comes after RemoveSMTPServer's 136. The stress test has the server push frames with number
  // 8000 and sequence 0, which answer no request.
  for (const uint16_t unused : {59, 86, 96, 97, 117, 118, 137, 8000, 8055}) {
    EXPECT_TRUE(std::none_of(kRequestKinds.begin(), kRequestKinds.end(),
                             [&](const RequestKind& k) { return k.message == unused; }))
        << unused;
  }
}

}  // namespace
}  // namespace quarvex::client
