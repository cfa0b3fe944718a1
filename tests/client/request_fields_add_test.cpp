// Request rows: the add requests.
#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/users_generated.h"
#include "tests/client/request_arguments.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

using Fields = std::vector<uint16_t>;

// Builds the smallest layout that has both a window and an item in it. The item's second number,
// 7, must come out as the recording's trackid in the AddLayout row.
quarvex::LAYOUT OneWindowLayout() {
  quarvex::LAYOUTWINDOW window;
  window.token = 5;
  window.items2 = {quarvex::LAYOUTWINDOWITEM{6, 7, 0, 0, 0, 0}};
  return quarvex::LAYOUT{9, 123, "grid", {window}, true};
}

// Requests come in pairs: one row with empty or default arguments, one with values. The first
// shows which fields are written regardless, since strings and lists go out even when empty while
// a scalar equal to its schema default is left out. The voffset lists must be ascending, because
// they are compared whole with what PresentVoffsets returns.
const RequestRow kAddRows[] = {
    {"AddFileEmpty", 0, QUARVEX_REQUEST_CALL(AddFile, "", "", 0, 0, 0, false), VerifierOf<quarvex::AddFileRequest>(),
     {4, 6}},
    {"AddFile", 0, QUARVEX_REQUEST_CALL(AddFile, "/data/a.rec", "/data", 3, 100, 4096, true),
     VerifierOf<quarvex::AddFileRequest>(), {4, 6, 8, 10, 12, 14},
     [](const uint8_t* body) {
       // All six fields are present here, so the voffset list can't reveal two swapped arguments.
       // The distinct values 3, 100 and 4096 can.
       const auto* request = Root<quarvex::AddFileRequest>(body);
       EXPECT_EQ(request->path()->str(), "/data/a.rec");
       EXPECT_EQ(request->mountpoint()->str(), "/data");
       EXPECT_EQ(request->option(), 3u);
       EXPECT_EQ(request->numchunks(), 100u);
       EXPECT_EQ(request->chunksize(), 4096u);
       EXPECT_TRUE(request->automount());
     }},
    {"AddGroupEmpty", 1,
     QUARVEX_REQUEST_CALL(AddGroup, "", "", false, false, false, false, false, false, false, false, false, false, false,
                          kNoTokens, false, false, false, false, false, false),
     VerifierOf<quarvex::AddGroupRequest>(), {4, 12, 30}},
    {"AddGroupAllSet", 1,
     QUARVEX_REQUEST_CALL(AddGroup, "ops", "cn=ops", true, true, true, true, true, true, true, true, true, true, true,
                          std::vector<uint64_t>{1, 2}, true, true, true, true, true, true),
     VerifierOf<quarvex::AddGroupRequest>(),
     {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 30, 32, 34, 36, 38, 40, 42, 44},
     [](const uint8_t* body) {
       // The bools are all true in this row, so mixing two of them up would go unnoticed. The
       // AddGroup argument test at the end of the file tells them apart by setting one at a time.
       const auto* request = Root<quarvex::AddGroupRequest>(body);
       EXPECT_EQ(request->name()->str(), "ops");
       EXPECT_EQ(request->ldapgroupname()->str(), "cn=ops");
       EXPECT_EQ(Values(request->recordings()), (std::vector<uint64_t>{1, 2}));
     }},
    // The level's default is 1: 1 is left out, 0 is written.
    {"AddONVIFUserLevel1", 2, QUARVEX_REQUEST_CALL(AddONVIFUser, "", "", quarvex::ONVIFUserlevel{1}),
     VerifierOf<quarvex::AddONVIFUserRequest>(), {4, 6}},
    {"AddONVIFUserLevel0", 2, QUARVEX_REQUEST_CALL(AddONVIFUser, "admin", "secret", quarvex::ONVIFUserlevel{0}),
     VerifierOf<quarvex::AddONVIFUserRequest>(), {4, 6, 8},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::AddONVIFUserRequest>(body);
       EXPECT_EQ(request->username()->str(), "admin");
       EXPECT_EQ(request->password()->str(), "secret");
       // An absent level would read back as the default 1 through this accessor, so reading 0
       // proves that the value itself was sent.
       EXPECT_EQ(request->onvifuserlevel(), 0);
     }},
    {"AddReceiverEmpty", 3, QUARVEX_REQUEST_CALL(AddReceiver, quarvex::ReceiverMode{0}, "", "", "", kNoTexts),
     VerifierOf<quarvex::AddReceiverRequest>(), {6, 8, 10, 12}},
    {"AddReceiver", 3,
     QUARVEX_REQUEST_CALL(AddReceiver, quarvex::ReceiverMode{2}, "rtsp://cam", "u", "p",
                          std::vector<std::string>{"a=1", "", "b=2"}),
     VerifierOf<quarvex::AddReceiverRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       // Mode 2 adds voffset 4, which the empty row lacks because mode 0 is the default. The empty
       // parameters list is still written there, at 12.
       const auto* request = Root<quarvex::AddReceiverRequest>(body);
       EXPECT_EQ(request->mode(), 2u);
       EXPECT_EQ(request->mediauri()->str(), "rtsp://cam");
       EXPECT_EQ(request->username()->str(), "u");
       EXPECT_EQ(request->password()->str(), "p");
       // The empty text in the middle must survive as an element: dropping it would shift "b=2" to
       // the second place.
       EXPECT_EQ(Texts(request->parameters()), (std::vector<std::string>{"a=1", "", "b=2"}));
     }},
    {"AddUserEmpty", 7, QUARVEX_REQUEST_CALL(AddUser, "", "", 0, std::vector<int64_t>{}),
     VerifierOf<quarvex::AddUserRequest>(), {4, 6, 10}},
    {"AddUser", 7, QUARVEX_REQUEST_CALL(AddUser, "ann", "pw", 3, std::vector<int64_t>{-5, 6}),
     VerifierOf<quarvex::AddUserRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       // Group 3 accounts for voffset 8, missing from the row above where the group is 0. A zero
       // group therefore can't be told from an absent one by its value.
       const auto* request = Root<quarvex::AddUserRequest>(body);
       EXPECT_EQ(request->username()->str(), "ann");
       EXPECT_EQ(request->password()->str(), "pw");
       EXPECT_EQ(request->group(), 3u);
       // The ids are signed, and -5 would come back as a huge number if they were handled as
       // unsigned.
       EXPECT_EQ(Values(request->telegramids()), (std::vector<int64_t>{-5, 6}));
     }},
    {"AddMapEmpty", 51, QUARVEX_REQUEST_CALL(AddMap, "", "", kNoBytes), VerifierOf<quarvex::AddMapRequest>(),
     {4, 6, 8}},
    {"AddMap", 51, QUARVEX_REQUEST_CALL(AddMap, "floor", "hq", std::vector<uint8_t>{0x89, 0, 0xff}),
     VerifierOf<quarvex::AddMapRequest>(), {4, 6, 8},
     [](const uint8_t* body) {
       // This request has no scalar fields, so both map rows list the same voffsets and only the
       // values tell them apart.
       const auto* request = Root<quarvex::AddMapRequest>(body);
       EXPECT_EQ(request->name()->str(), "floor");
       EXPECT_EQ(request->location()->str(), "hq");
       // The zero byte in the middle shows that the image is carried by length and isn't cut off
       // like a C string.
       EXPECT_EQ(Values(request->image()), (std::vector<uint8_t>{0x89, 0, 0xff}));
     }},
    {"AddLayoutEmpty", 68, QUARVEX_REQUEST_CALL(AddLayout, quarvex::LAYOUT{}), VerifierOf<quarvex::AddLayoutRequest>(),
     {4},
     [](const uint8_t* body) {
       // The root's one field is the nested layout at 4, so the row's own voffset list stays the
       // same whatever the layout holds. What a default LAYOUT writes has to be checked one level
       // down.
       EXPECT_EQ(PresentFields(Root<quarvex::AddLayoutRequest>(body)->layout()), (Fields{6, 8}));
     }},
    {"AddLayout", 68, QUARVEX_REQUEST_CALL(AddLayout, OneWindowLayout()), VerifierOf<quarvex::AddLayoutRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::Layout* layout = Root<quarvex::AddLayoutRequest>(body)->layout();
       EXPECT_EQ(layout->token(), 9u);
       EXPECT_EQ(layout->name()->str(), "grid");
       EXPECT_TRUE(layout->hidden());
       // A failed ASSERT leaves this lambda, so Get(0) below is never reached on an empty list.
       ASSERT_EQ(layout->windows()->size(), 1u);
       // The window's items2 travel as its recordings list, and the 7 given to the item arrives as
       // trackid.
       EXPECT_EQ(layout->windows()->Get(0)->recordings()->Get(0)->trackid(), 7u);
     }},
    {"AddPluginEmpty", 79, QUARVEX_REQUEST_CALL(AddPlugin, "", false, "", 0, kNoBytes),
     VerifierOf<quarvex::AddPluginRequest>(), {4, 8, 12}},
    {"AddPlugin", 79, QUARVEX_REQUEST_CALL(AddPlugin, "lpr", true, "x=1", 5, std::vector<uint8_t>{1, 2}),
     VerifierOf<quarvex::AddPluginRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       // Enabled and priority add voffsets 6 and 10 to the empty row's 4, 8 and 12; false and 0
       // are defaults and are left out there.
       const auto* request = Root<quarvex::AddPluginRequest>(body);
       EXPECT_EQ(request->name()->str(), "lpr");
       EXPECT_TRUE(request->enabled());
       EXPECT_EQ(request->parameters()->str(), "x=1");
       EXPECT_EQ(request->priority(), 5u);
       EXPECT_EQ(Values(request->data()), (std::vector<uint8_t>{1, 2}));
     }},
    {"AddMediaProfileEmpty", 93, QUARVEX_REQUEST_CALL(AddMediaProfile, "", 0, 0),
     VerifierOf<quarvex::AddMediaProfileRequest>(), {4}},
    {"AddMediaProfile", 93, QUARVEX_REQUEST_CALL(AddMediaProfile, "main", 11, 12),
     VerifierOf<quarvex::AddMediaProfileRequest>(), {4, 6, 8},
     [](const uint8_t* body) {
       // The two tokens are neighbouring integers that the compiler would let a caller swap, so
       // they get different values, 11 and 12.
       const auto* request = Root<quarvex::AddMediaProfileRequest>(body);
       EXPECT_EQ(request->name()->str(), "main");
       EXPECT_EQ(request->mediavideosourcetoken(), 11u);
       EXPECT_EQ(request->mediavideoencodertoken(), 12u);
     }},
    {"AddDisplayEmpty", 98, QUARVEX_REQUEST_CALL(AddDisplay, "", "", "", ""), VerifierOf<quarvex::AddDisplayRequest>(),
     {4, 6, 8, 10}},
    {"AddDisplay", 98, QUARVEX_REQUEST_CALL(AddDisplay, "wall", "lobby", "10.0.0.9", "t"),
     VerifierOf<quarvex::AddDisplayRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       // Four strings in a row can be swapped without a type error, and they are all present in
       // both rows. Only their distinct texts pin each one to its field.
       const auto* request = Root<quarvex::AddDisplayRequest>(body);
       EXPECT_EQ(request->name()->str(), "wall");
       EXPECT_EQ(request->location()->str(), "lobby");
       EXPECT_EQ(request->address()->str(), "10.0.0.9");
       EXPECT_EQ(request->password()->str(), "t");
     }},
    // A bookmark of zeros still writes its two strings and three lists.
    {"AddBookmarkEmpty", 104, QUARVEX_REQUEST_CALL(AddBookmark, 0, "", kNoTokens, kNoTokens, kNoTokens, 0, 0, ""),
     VerifierOf<quarvex::AddBookmarkRequest>(), {4},
     [](const uint8_t* body) {
       // The missing voffsets are 4, 14 and 16: the id and the two times, all zero here.
       EXPECT_EQ(PresentFields(Root<quarvex::AddBookmarkRequest>(body)->bookmark()), (Fields{6, 8, 10, 12, 18}));
     }},
    {"AddBookmark", 104,
     QUARVEX_REQUEST_CALL(AddBookmark, 4, "door", std::vector<uint64_t>{1}, std::vector<uint64_t>{2, 3},
                          std::vector<uint64_t>{4}, 100, 200, "opened"),
     VerifierOf<quarvex::AddBookmarkRequest>(), {4},
     [](const uint8_t* body) {
       // The three token lists share one type, so they hold different tokens, {1}, {2, 3} and {4},
       // to expose a list written to the wrong field.
       const quarvex::Bookmark* bookmark = Root<quarvex::AddBookmarkRequest>(body)->bookmark();
       EXPECT_EQ(PresentFields(bookmark), (Fields{4, 6, 8, 10, 12, 14, 16, 18}));
       EXPECT_EQ(bookmark->id(), 4u);
       EXPECT_EQ(bookmark->title()->str(), "door");
       EXPECT_EQ(Values(bookmark->recordingtokens()), (std::vector<uint64_t>{1}));
       EXPECT_EQ(Values(bookmark->grouptokens()), (std::vector<uint64_t>{2, 3}));
       EXPECT_EQ(Values(bookmark->usertokens()), (std::vector<uint64_t>{4}));
       EXPECT_EQ(bookmark->starttime(), 100u);
       EXPECT_EQ(bookmark->endtime(), 200u);
       EXPECT_EQ(bookmark->message()->str(), "opened");
     }},
    {"AddNodeEmpty", 111, QUARVEX_REQUEST_CALL(AddNode, "", ""), VerifierOf<quarvex::AddNodeRequest>(), {4, 6}},
    {"AddNode", 111, QUARVEX_REQUEST_CALL(AddNode, "node2:9854", "pw"), VerifierOf<quarvex::AddNodeRequest>(), {4, 6},
     [](const uint8_t* body) {
       // The port travels inside the address text; the request has no separate field for it.
       EXPECT_EQ(Root<quarvex::AddNodeRequest>(body)->address()->str(), "node2:9854");
       EXPECT_EQ(Root<quarvex::AddNodeRequest>(body)->password()->str(), "pw");
     }},
    {"AddRTMPOutputEmpty", 127, QUARVEX_REQUEST_CALL(AddRTMPOutput, "", 0, "", ""),
     VerifierOf<quarvex::AddRTMPOutputRequest>(), {4, 8, 10}},
    {"AddRTMPOutput", 127, QUARVEX_REQUEST_CALL(AddRTMPOutput, "yt", 8, "rtmp://x", "key"),
     VerifierOf<quarvex::AddRTMPOutputRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       // The non-zero recording token brings in voffset 6, between the name at 4 and the two texts
       // at 8 and 10.
       const auto* request = Root<quarvex::AddRTMPOutputRequest>(body);
       EXPECT_EQ(request->name()->str(), "yt");
       EXPECT_EQ(request->recordingtoken(), 8u);
       EXPECT_EQ(request->rtmpuri()->str(), "rtmp://x");
       EXPECT_EQ(request->rtmpkey()->str(), "key");
     }},
    {"AddScheduleEmpty", 131, QUARVEX_REQUEST_CALL(AddSchedule, "", std::vector<bool>{}),
     VerifierOf<quarvex::AddScheduleRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::Schedule* schedule = Root<quarvex::AddScheduleRequest>(body)->schedule();
       EXPECT_EQ(PresentFields(schedule), (Fields{8, 10}));
       // An empty list is written rather than left out, so the accessor returns a list of size 0
       // and not null, and size() may be called on it.
       EXPECT_EQ(schedule->schedule()->size(), 0u);
     }},
    {"AddSchedule", 131, QUARVEX_REQUEST_CALL(AddSchedule, "nights", std::vector<bool>{true, false, true}),
     VerifierOf<quarvex::AddScheduleRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::Schedule* schedule = Root<quarvex::AddScheduleRequest>(body)->schedule();
       EXPECT_EQ(PresentFields(schedule), (Fields{8, 10}));
       EXPECT_EQ(schedule->name()->str(), "nights");
       const auto* entries = schedule->schedule();
       ASSERT_EQ(entries->size(), 3u);
       // The bools are stored one byte each, so true, false, true must read as 1, 0, 1. Comparing
       // the bytes also avoids std::vector<bool>, which packs its elements. Reading three bytes
       // from Data() relies on the size assertion above.
       EXPECT_EQ(std::vector<uint8_t>(entries->Data(), entries->Data() + 3), (std::vector<uint8_t>{1, 0, 1}));
     }},
    {"AddSMTPServerEmpty", 134, QUARVEX_REQUEST_CALL(AddSMTPServer, "", "", 0, "", "", "", ""),
     VerifierOf<quarvex::AddSMTPServerRequest>(), {4},
     [](const uint8_t* body) {
       // Voffset 12 is the gap: it is the port, left out at 0, while the six empty strings are
       // written. Port 587 in the next row fills it.
       EXPECT_EQ(PresentFields(Root<quarvex::AddSMTPServerRequest>(body)->smtpserver()),
                 (Fields{8, 10, 14, 16, 18, 20}));
     }},
    {"AddSMTPServer", 134, QUARVEX_REQUEST_CALL(AddSMTPServer, "mail", "smtp.x", 587, "u", "p", "a@x", "A"),
     VerifierOf<quarvex::AddSMTPServerRequest>(), {4},
     [](const uint8_t* body) {
       // With six strings side by side, presence alone says nothing about their order, so each one
       // has its own text to compare.
       const quarvex::SMTPServer* server = Root<quarvex::AddSMTPServerRequest>(body)->smtpserver();
       EXPECT_EQ(PresentFields(server), (Fields{8, 10, 12, 14, 16, 18, 20}));
       EXPECT_EQ(server->name()->str(), "mail");
       EXPECT_EQ(server->host()->str(), "smtp.x");
       EXPECT_EQ(server->port(), 587u);
       EXPECT_EQ(server->username()->str(), "u");
       EXPECT_EQ(server->password()->str(), "p");
       EXPECT_EQ(server->senderemail()->str(), "a@x");
       EXPECT_EQ(server->sendername()->str(), "A");
     }},
};

// Must follow the array at namespace scope: the registry keeps pointers to the rows, not copies.
// The macro both instantiates the parametrised test over them and registers them for tests that
// walk all requests.
QUARVEX_REQUEST_ROWS(Add, kAddRows)

// Each bool of a group goes to its own slot; 26 is never written.
TEST_F(RequestArgumentsTest, AddGroupArgumentsFillTheirFields) {
  // The list is in argument order, not ascending: argument 2, the LDAP group name, fills 30, and
  // argument 14, the recordings, fills 12. Twenty arguments make 21 frames, the baseline first.
  // The baseline writes 4, 12 and 30; marking argument 3 must give 4, 12, 30 and 32, while marking
  // argument 14 changes the content of 12 and adds no field. A new AddGroup parameter needs its
  // voffset at the matching place here, or the size check fails.
  ExpectArgumentFields<signatures::AddGroup>(
      1, VerifierOf<quarvex::AddGroupRequest>(),
      {4, 30, 32, 28, 22, 6, 8, 14, 24, 16, 18, 20, 10, 12, 34, 36, 38, 40, 42, 44}, {},
      QUARVEX_REQUEST_TUPLE_CALL(AddGroup));
}

}  // namespace
}  // namespace quarvex::client::testing
