// Request rows: the change requests.
#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/users_generated.h"
#include "tests/client/request_arguments.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

using Fields = std::vector<uint16_t>;
using OptionalText = boost::optional<std::string>;

// Pins which fields each change call writes and, where a lambda follows, the values read back. A
// scalar equal to its default takes no slot, while a string or vector that is passed in is written
// even when empty. Several calls therefore have an empty and a filled row: ChangeReceiver with
// zeros and empty texts gives {8, 10, 12, 14}, and the filled one adds 4 for the token and 6 for
// the mode. Where a request only wraps another table, its own list is just {4} and the lambda has
// to look inside.
const RequestRow kChangeRows[] = {
    {"ChangeGroupEmpty", 9,
     QUARVEX_REQUEST_CALL(ChangeGroup, 0, "", "", false, false, false, false, false, false, false, false, false, false,
                          false, kNoTokens, false, false, false, false, false, false),
     VerifierOf<quarvex::ChangeGroupRequest>(), {6, 14, 32}},
    {"ChangeGroupAllSet", 9,
     QUARVEX_REQUEST_CALL(ChangeGroup, 3, "ops", "cn=ops", true, true, true, true, true, true, true, true, true, true,
                          true, std::vector<uint64_t>{7}, true, true, true, true, true, true),
     VerifierOf<quarvex::ChangeGroupRequest>(),
     {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 30, 32, 34, 36, 38, 40, 42, 44, 46},
     [](const uint8_t* body) {
       // With every flag true, this row shows that all slots are filled but not which flag went
       // where; ChangeGroupArgumentsFillTheirFields below covers that.
       const auto* request = Root<quarvex::ChangeGroupRequest>(body);
       EXPECT_EQ(request->token(), 3u);
       EXPECT_EQ(request->name()->str(), "ops");
       // The LDAP name is the third argument but sits at offset 32, and the recordings sit at 14.
       // With the name at 6 they make up the {6, 14, 32} of the empty row.
       EXPECT_EQ(request->ldapgroupname()->str(), "cn=ops");
       EXPECT_EQ(Values(request->recordings()), (std::vector<uint64_t>{7}));
     }},
    // Only the optionals that hold a value are written; the level's default is 1.
    {"ChangeONVIFUserNothing", 10,
     QUARVEX_REQUEST_CALL(ChangeONVIFUser, 0, OptionalText(), OptionalText(), quarvex::ONVIFUserlevel{1}),
     VerifierOf<quarvex::ChangeONVIFUserRequest>(), {}},
    {"ChangeONVIFUserTokenOnly", 10,
     QUARVEX_REQUEST_CALL(ChangeONVIFUser, 5, OptionalText(), OptionalText(), quarvex::ONVIFUserlevel{1}),
     VerifierOf<quarvex::ChangeONVIFUserRequest>(), {4}},
    {"ChangeONVIFUserEmptyName", 10,
     QUARVEX_REQUEST_CALL(ChangeONVIFUser, 5, OptionalText(""), OptionalText(), quarvex::ONVIFUserlevel{0}),
     VerifierOf<quarvex::ChangeONVIFUserRequest>(), {4, 6, 10},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::ChangeONVIFUserRequest>(body);
       // An optional that holds an empty string still counts as a value and takes slot 6. A
       // receiver can thus tell "set to empty" (a string of size 0) from "not given" (a null
       // pointer).
       EXPECT_EQ(request->username()->str(), "");
       // Level 0 differs from the default of 1, so it must be written at 10. Were it dropped like
       // other zeros, the reader would see 1.
       EXPECT_EQ(request->onvifuserlevel(), 0);
     }},
    {"ChangeONVIFUserPasswordOnly", 10,
     QUARVEX_REQUEST_CALL(ChangeONVIFUser, 5, OptionalText(), OptionalText("pw"), quarvex::ONVIFUserlevel{3}),
     VerifierOf<quarvex::ChangeONVIFUserRequest>(), {4, 8, 10},
     [](const uint8_t* body) {
       // No user name was given, so slot 6 is absent and username() would be null; this check must
       // not dereference it.
       const auto* request = Root<quarvex::ChangeONVIFUserRequest>(body);
       EXPECT_EQ(request->password()->str(), "pw");
       EXPECT_EQ(request->onvifuserlevel(), 3);
     }},
    {"ChangeReceiverEmpty", 11, QUARVEX_REQUEST_CALL(ChangeReceiver, 0, quarvex::ReceiverMode{0}, "", "", "", kNoTexts),
     VerifierOf<quarvex::ChangeReceiverRequest>(), {8, 10, 12, 14}},
    {"ChangeReceiver", 11,
     QUARVEX_REQUEST_CALL(ChangeReceiver, 4, quarvex::ReceiverMode{1}, "rtsp://c", "u", "p",
                          std::vector<std::string>{"x", "y"}),
     VerifierOf<quarvex::ChangeReceiverRequest>(), {4, 6, 8, 10, 12, 14},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::ChangeReceiverRequest>(body);
       EXPECT_EQ(request->token(), 4u);
       EXPECT_EQ(request->mode(), 1u);
       EXPECT_EQ(request->mediauri()->str(), "rtsp://c");
       EXPECT_EQ(request->username()->str(), "u");
       EXPECT_EQ(request->password()->str(), "p");
       // The comparison covers the order of the parameters as well as their text.
       EXPECT_EQ(Texts(request->parameters()), (std::vector<std::string>{"x", "y"}));
     }},
    {"ChangeUserWithoutPassword", 15, QUARVEX_REQUEST_CALL(ChangeUser, 0, OptionalText(), 0, std::vector<int64_t>{}),
     VerifierOf<quarvex::ChangeUserRequest>(), {10}},
    {"ChangeUser", 15, QUARVEX_REQUEST_CALL(ChangeUser, 2, OptionalText("new"), 6, std::vector<int64_t>{-1}),
     VerifierOf<quarvex::ChangeUserRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::ChangeUserRequest>(body);
       EXPECT_EQ(request->token(), 2u);
       // Safe to dereference only because this row passes a password. In ChangeUserWithoutPassword
       // the optional is empty, slot 6 is missing, and only the empty id list at 10 remains.
       EXPECT_EQ(request->password()->str(), "new");
       EXPECT_EQ(request->group(), 6u);
       // The ids are signed 64-bit values, and -1 shows that the sign survives.
       EXPECT_EQ(Values(request->telegramids()), (std::vector<int64_t>{-1}));
     }},
    {"ChangeMapEmpty", 52, QUARVEX_REQUEST_CALL(ChangeMap, 0, "", "", kNoBytes),
     VerifierOf<quarvex::ChangeMapRequest>(), {6, 8, 10}},
    {"ChangeMap", 52, QUARVEX_REQUEST_CALL(ChangeMap, 1, "m", "l", std::vector<uint8_t>{9}),
     VerifierOf<quarvex::ChangeMapRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::ChangeMapRequest>(body);
       EXPECT_EQ(request->token(), 1u);
       EXPECT_EQ(request->name()->str(), "m");
       EXPECT_EQ(request->location()->str(), "l");
       EXPECT_EQ(Values(request->image()), (std::vector<uint8_t>{9}));
     }},
    {"ChangeLayout", 69, QUARVEX_REQUEST_CALL(ChangeLayout, quarvex::LAYOUT{4, 0, "renamed", {}, false}),
     VerifierOf<quarvex::ChangeLayoutRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::Layout* layout = Root<quarvex::ChangeLayoutRequest>(body)->layout();
       // The outer {4} only says that a layout is there, so its own slots are checked here. Five
       // values went in and three slots come out: the 0 and the false equal their defaults and
       // take none. The extra parentheses keep the macro from splitting its argument at the commas
       // inside the braces.
       EXPECT_EQ(PresentFields(layout), (Fields{4, 6, 8}));
       EXPECT_EQ(layout->token(), 4u);
       EXPECT_EQ(layout->name()->str(), "renamed");
     }},
    {"ChangeLayoutNameEmpty", 70, QUARVEX_REQUEST_CALL(ChangeLayoutName, 0, ""),
     VerifierOf<quarvex::ChangeLayoutNameRequest>(), {6},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::ChangeLayoutNameRequest>(body)->name()->size(), 0u); }},
    {"ChangeLayoutName", 70, QUARVEX_REQUEST_CALL(ChangeLayoutName, 8, "main"),
     VerifierOf<quarvex::ChangeLayoutNameRequest>(), {4, 6},
     [](const uint8_t* body) {
       EXPECT_EQ(Root<quarvex::ChangeLayoutNameRequest>(body)->token(), 8u);
       EXPECT_EQ(Root<quarvex::ChangeLayoutNameRequest>(body)->name()->str(), "main");
     }},
    {"ChangePluginEmpty", 80, QUARVEX_REQUEST_CALL(ChangePlugin, 0, false, "", 0),
     VerifierOf<quarvex::ChangePluginRequest>(), {8}},
    {"ChangePlugin", 80, QUARVEX_REQUEST_CALL(ChangePlugin, 2, true, "p", 9),
     VerifierOf<quarvex::ChangePluginRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::ChangePluginRequest>(body);
       EXPECT_EQ(request->token(), 2u);
       // True differs from the default and fills slot 6. In the empty row the token, the flag and
       // the priority are all at their defaults, which leaves only the parameters at 8.
       EXPECT_TRUE(request->enabled());
       EXPECT_EQ(request->parameters()->str(), "p");
       EXPECT_EQ(request->priority(), 9u);
     }},
    {"ChangeBookmarkEmpty", 105, QUARVEX_REQUEST_CALL(ChangeBookmark, 0, "", kNoTokens, kNoTokens, kNoTokens, 0, 0, ""),
     VerifierOf<quarvex::ChangeBookmarkRequest>(), {4},
     [](const uint8_t* body) {
       // The title, the three token lists and the message are written although empty. The id and
       // both times are 0, so 4, 14 and 16 are missing.
       EXPECT_EQ(PresentFields(Root<quarvex::ChangeBookmarkRequest>(body)->bookmark()), (Fields{6, 8, 10, 12, 18}));
     }},
    {"ChangeBookmark", 105,
     QUARVEX_REQUEST_CALL(ChangeBookmark, 6, "t", std::vector<uint64_t>{1}, std::vector<uint64_t>{2},
                          std::vector<uint64_t>{3, 4}, 10, 20, "m"),
     VerifierOf<quarvex::ChangeBookmarkRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::Bookmark* bookmark = Root<quarvex::ChangeBookmarkRequest>(body)->bookmark();
       EXPECT_EQ(bookmark->id(), 6u);
       EXPECT_EQ(bookmark->title()->str(), "t");
       // The three lists have the same type, so the compiler would not notice two of them swapped.
       // Their different contents {1}, {2} and {3, 4} would show it.
       EXPECT_EQ(Values(bookmark->recordingtokens()), (std::vector<uint64_t>{1}));
       EXPECT_EQ(Values(bookmark->grouptokens()), (std::vector<uint64_t>{2}));
       EXPECT_EQ(Values(bookmark->usertokens()), (std::vector<uint64_t>{3, 4}));
       // The same holds for the two times: 10 and 20 differ, so an exchange of start and end fails
       // here.
       EXPECT_EQ(bookmark->starttime(), 10u);
       EXPECT_EQ(bookmark->endtime(), 20u);
       EXPECT_EQ(bookmark->message()->str(), "m");
     }},
    {"ChangeRTMPOutputEmpty", 129, QUARVEX_REQUEST_CALL(ChangeRTMPOutput, 0, "", 0, "", ""),
     VerifierOf<quarvex::ChangeRTMPOutputRequest>(), {6, 10, 12}},
    {"ChangeRTMPOutput", 129, QUARVEX_REQUEST_CALL(ChangeRTMPOutput, 1, "n", 2, "rtmp://y", "k"),
     VerifierOf<quarvex::ChangeRTMPOutputRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       // All five arguments have different values, so a text or number that ended up in its
       // neighbour's field would be noticed.
       const auto* request = Root<quarvex::ChangeRTMPOutputRequest>(body);
       EXPECT_EQ(request->token(), 1u);
       EXPECT_EQ(request->name()->str(), "n");
       EXPECT_EQ(request->recordingtoken(), 2u);
       EXPECT_EQ(request->rtmpuri()->str(), "rtmp://y");
       EXPECT_EQ(request->rtmpkey()->str(), "k");
     }},
    {"ChangeScheduleEmpty", 132, QUARVEX_REQUEST_CALL(ChangeSchedule, 0, "", std::vector<bool>{}),
     VerifierOf<quarvex::ChangeScheduleRequest>(), {4},
     [](const uint8_t* body) {
       // Token 0 takes no slot; the empty name at 8 and the empty list at 10 do.
       EXPECT_EQ(PresentFields(Root<quarvex::ChangeScheduleRequest>(body)->schedule()), (Fields{8, 10}));
     }},
    {"ChangeSchedule", 132, QUARVEX_REQUEST_CALL(ChangeSchedule, 12, "s", std::vector<bool>{false, true}),
     VerifierOf<quarvex::ChangeScheduleRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::Schedule* schedule = Root<quarvex::ChangeScheduleRequest>(body)->schedule();
       // The token now adds slot 4. Slot 6 stays absent even in this filled row, as none of the
       // three arguments goes there.
       EXPECT_EQ(PresentFields(schedule), (Fields{4, 8, 10}));
       EXPECT_EQ(schedule->scheduletoken(), 12u);
       EXPECT_EQ(schedule->name()->str(), "s");
       // FlatBuffers stores a vector of bools as one byte per element, so {false, true} reads back
       // as the bytes 0 and 1. A std::vector<bool> usually packs its elements into bits, so its
       // memory cannot simply be copied as such a vector.
       EXPECT_EQ(Values(schedule->schedule()), (std::vector<uint8_t>{0, 1}));
     }},
    {"ChangeSMTPServerEmpty", 135, QUARVEX_REQUEST_CALL(ChangeSMTPServer, 0, "", "", 0, "", "", "", ""),
     VerifierOf<quarvex::ChangeSMTPServerRequest>(), {4},
     [](const uint8_t* body) {
       // The six texts are written although empty, while token 0 and port 0 leave out 4 and 12.
       EXPECT_EQ(PresentFields(Root<quarvex::ChangeSMTPServerRequest>(body)->smtpserver()),
                 (Fields{8, 10, 14, 16, 18, 20}));
     }},
    {"ChangeSMTPServer", 135, QUARVEX_REQUEST_CALL(ChangeSMTPServer, 3, "n", "h", 25, "u", "p", "e", "s"),
     VerifierOf<quarvex::ChangeSMTPServerRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::SMTPServer* server = Root<quarvex::ChangeSMTPServerRequest>(body)->smtpserver();
       // A token of 3 and a port of 25 add 4 and 12 to the list of the empty row. Slot 6 is absent
       // in both rows.
       EXPECT_EQ(PresentFields(server), (Fields{4, 8, 10, 12, 14, 16, 18, 20}));
       EXPECT_EQ(server->token(), 3u);
       // Six of the arguments are plain texts side by side, so each gets its own letter to reveal
       // a mix-up.
       EXPECT_EQ(server->name()->str(), "n");
       EXPECT_EQ(server->host()->str(), "h");
       EXPECT_EQ(server->port(), 25u);
       EXPECT_EQ(server->username()->str(), "u");
       EXPECT_EQ(server->password()->str(), "p");
       EXPECT_EQ(server->senderemail()->str(), "e");
       EXPECT_EQ(server->sendername()->str(), "s");
     }},
};

QUARVEX_REQUEST_ROWS(Change, kChangeRows)

// A reply under 105 finds the bookmark change that waits for it (a reply lost elsewhere would
// end it with its time-out's code 11).
TEST_F(ConnectionTest, ChangeBookmarkIsAnsweredUnderItsOwnMessage) {
  // The answer is set up before the client connects, so it is ready whenever the request arrives.
  // Its body is empty, and the change must still complete with success.
  server_.Reply(105, quarvex::test::Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<CHANGEBOOKMARKRESPONSE> reply =
      client_->ChangeBookmark(1, "t", kNoTokens, kNoTokens, kNoTokens, 0, 0, "");
  // An ASSERT, because get() below would block on a future that never becomes ready.
  ASSERT_TRUE(WaitReady(reply));
  // get() moves the result out of the future, so it can be called only once.
  EXPECT_EQ(reply.get().error.code, 0);
  // A ready future does not by itself show that the request has left the table of 105, so the
  // table is checked as well.
  EXPECT_EQ(client_->PendingTable(105)->size, 0u);
}

// Each bool of a group goes to its own slot; 28 is never written.
TEST_F(RequestArgumentsTest, ChangeGroupArgumentsFillTheirFields) {
  // The offsets stand in argument order, not in slot order: the third, 32, belongs to the LDAP
  // name and the fifteenth, 14, to the recordings. The 21 arguments cover every even offset from 4
  // to 46 except 28. A new or moved argument of ChangeGroup needs its offset at the same position
  // in this list.
  ExpectArgumentFields<signatures::ChangeGroup>(
      9, VerifierOf<quarvex::ChangeGroupRequest>(),
      {4, 6, 32, 34, 30, 24, 8, 10, 16, 26, 18, 20, 22, 12, 14, 36, 38, 40, 42, 44, 46}, {},
      QUARVEX_REQUEST_TUPLE_CALL(ChangeGroup));
}

}  // namespace
}  // namespace quarvex::client::testing
