// Request rows: displays, the GUI order and media profiles.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/schema/displays_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "tests/client/request_fields.h"
#include "tests/client/table_fields.h"

namespace quarvex::client::testing {
namespace {

using ::quarvex::testing::PresentFields;
using Order = std::vector<std::pair<uint64_t, uint64_t>>;
using GuiOrders = flatbuffers::Vector<flatbuffers::Offset<quarvex::GuiOrder>>;

// Turns a list of order tables back into pairs so that a whole list can be compared at once, order
// of elements included. A field that was left out reads as 0, so the pair {0, 0} comes back intact
// from a table without fields; the slots themselves need a separate check. The list must not be
// null, as it is dereferenced at once.
Order Pairs(const GuiOrders* list) {
  Order pairs;
  for (const quarvex::GuiOrder* order : *list) pairs.emplace_back(order->token(), order->order());
  return pairs;
}

// Typed empty optionals for the rows that leave a configuration out. An empty optional means no
// table at all, which differs from a configuration whose values are all 0.
const boost::optional<quarvex::H264CONFIGURATION> kNoH264;
const boost::optional<quarvex::MJPGCONFIGURATION> kNoMjpg;

// Pins the requests for the GUI order, media profiles, displays and display panes. The presence
// list of a row covers only the outer table, so nested lists and configurations are opened in the
// lambda, where PresentFields shows which of their slots were written and the accessors show the
// values. Both views are needed, because a missing scalar and a written default read the same.
// SetDisplayPane shows the plain case: six zeros give an empty table, and a track of 0 drops only
// slot 14.
const RequestRow kDisplayRows[] = {
    {"SetGuiOrderEmpty", 72, QUARVEX_REQUEST_CALL(SetGuiOrder, Order{}, Order{}, Order{}, Order{}),
     VerifierOf<quarvex::SetGuiOrderRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::SetGuiOrderRequest>(body);
       for (const GuiOrders* list : {request->recordings(), request->maps(), request->displays(),
                                     request->shellydevices()}) {
         // An empty list must still be there as a vector of size 0 and not be missing. The ASSERT
         // leaves the lambda on a null pointer, before size() would dereference it.
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->size(), 0u);
       }
     }},
    // Each list in its own field, in list order; a pair of zeros is an empty element table.
    {"SetGuiOrder", 72,
     QUARVEX_REQUEST_CALL(SetGuiOrder, (Order{{1, 2}, {3, 4}}), (Order{{0, 0}}), Order{}, (Order{{5, 0}, {0, 6}})),
     VerifierOf<quarvex::SetGuiOrderRequest>(), {4, 6, 8, 10},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::SetGuiOrderRequest>(body);
       // Order holds pairs in nested braces, and the outer parentheses keep the macro from
       // splitting them at their commas.
       EXPECT_EQ(Pairs(request->recordings()), (Order{{1, 2}, {3, 4}}));
       EXPECT_EQ(Pairs(request->maps()), (Order{{0, 0}}));
       // Pairs alone cannot tell a written zero from a missing one, so the slots are checked too:
       // for {0, 0} neither is taken.
       EXPECT_EQ(PresentFields(request->maps()->Get(0)), std::vector<uint16_t>{});
       EXPECT_EQ(request->displays()->size(), 0u);
       EXPECT_EQ(Pairs(request->shellydevices()), (Order{{5, 0}, {0, 6}}));
       // In {0, 6} the token is the default and left out, so only the order at offset 6 remains.
       EXPECT_EQ(PresentFields(request->shellydevices()->Get(1)), std::vector<uint16_t>{6});
     }},
    {"SetMediaProfileWithoutConfigurations", 94,
     QUARVEX_REQUEST_CALL(SetMediaProfile, "", "", 0, 0, "", 0, 0, 0, 0, kNoH264, kNoMjpg),
     VerifierOf<quarvex::SetMediaProfileRequest>(), {4, 6, 12},
     [](const uint8_t* body) {
       // The four numbers between and after the texts are 0 and the two optionals are empty, so
       // only the three texts at 4, 6 and 12 are in the table.
       const auto* request = Root<quarvex::SetMediaProfileRequest>(body);
       EXPECT_EQ(request->token()->str(), "");
       EXPECT_EQ(request->name()->str(), "");
       EXPECT_EQ(request->encodingname()->str(), "");
     }},
    // Present with every value 0: both configurations are tables without fields.
    {"SetMediaProfileEmptyConfigurations", 94,
     QUARVEX_REQUEST_CALL(SetMediaProfile, "p", "n", 0, 0, "H264", 0, 0, 0, 0,
                          boost::make_optional(quarvex::H264CONFIGURATION{}),
                          boost::make_optional(quarvex::MJPGCONFIGURATION{})),
     VerifierOf<quarvex::SetMediaProfileRequest>(), {4, 6, 12, 22, 24},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::SetMediaProfileRequest>(body);
       // The ASSERTs come first because PresentFields needs a table to look into. Slots 22 and 24
       // are taken even though the tables behind them hold nothing.
       ASSERT_NE(request->h264configuration(), nullptr);
       ASSERT_NE(request->mjpgconfiguration(), nullptr);
       EXPECT_EQ(PresentFields(request->h264configuration()), std::vector<uint16_t>{});
       EXPECT_EQ(PresentFields(request->mjpgconfiguration()), std::vector<uint16_t>{});
     }},
    {"SetMediaProfileMjpgAlone", 94,
     QUARVEX_REQUEST_CALL(SetMediaProfile, "p", "n", 0, 0, "JPEG", 0, 0, 0, 0, kNoH264,
                          boost::make_optional(quarvex::MJPGCONFIGURATION{-1})),
     VerifierOf<quarvex::SetMediaProfileRequest>(), {4, 6, 12, 24},
     [](const uint8_t* body) {
       // The 32-bit value keeps its four bytes.
       EXPECT_EQ(Root<quarvex::SetMediaProfileRequest>(body)->mjpgconfiguration()->quality(), 0xFFFFFFFFu);
     }},
    {"SetMediaProfile", 94,
     QUARVEX_REQUEST_CALL(SetMediaProfile, "profile_1", "Main", 7, 8, "H264", 1920, 1080, 25, 4096,
                          boost::make_optional(quarvex::H264CONFIGURATION{0, 0, 0, 50}), kNoMjpg),
     VerifierOf<quarvex::SetMediaProfileRequest>(), {4, 6, 8, 10, 12, 14, 16, 18, 20, 22},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::SetMediaProfileRequest>(body);
       EXPECT_EQ(request->token()->str(), "profile_1");
       EXPECT_EQ(request->name()->str(), "Main");
       // The two tokens are neighbours of the same type; 7 and 8 differ so that an exchange would
       // show. The same goes for width and height below.
       EXPECT_EQ(request->mediavideosourcetoken(), 7u);
       EXPECT_EQ(request->mediavideoencodertoken(), 8u);
       EXPECT_EQ(request->encodingname()->str(), "H264");
       EXPECT_EQ(request->width(), 1920u);
       EXPECT_EQ(request->height(), 1080u);
       EXPECT_EQ(request->framerate(), 25u);
       EXPECT_EQ(request->bitrate(), 4096u);
       // Of {0, 0, 0, 50} only the last value differs from its default, so the nested table holds
       // offset 10 alone. The outer list ends at 22 because no MJPG configuration was given.
       EXPECT_EQ(PresentFields(request->h264configuration()), std::vector<uint16_t>{10});
       EXPECT_EQ(request->h264configuration()->h264govlength(), 50u);
     }},
    {"SetMediaProfileH264Values", 94,
     QUARVEX_REQUEST_CALL(SetMediaProfile, "p", "n", 0, 0, "H264", 0, 0, 0, 0,
                          boost::make_optional(quarvex::H264CONFIGURATION{1, 2, 255, 0}), kNoMjpg),
     VerifierOf<quarvex::SetMediaProfileRequest>(), {4, 6, 12, 22},
     [](const uint8_t* body) {
       const quarvex::H264Configuration* h264 = Root<quarvex::SetMediaProfileRequest>(body)->h264configuration();
       // The reverse of the row before: {1, 2, 255, 0} fills the first three slots, and the length
       // of 0 drops offset 10.
       EXPECT_EQ(PresentFields(h264), (std::vector<uint16_t>{4, 6, 8}));
       EXPECT_EQ(h264->h264codingmode(), 1);
       EXPECT_EQ(h264->h264profile(), 2);
       // The cast makes the comparison independent of the sign of the accessor's type: a signed
       // byte would hold 255 as -1, and the cast turns it back into 255.
       EXPECT_EQ(static_cast<uint8_t>(h264->h264level()), 255);
     }},
    {"SetDisplayEmpty", 100, QUARVEX_REQUEST_CALL(SetDisplay, 0, "", "", "", ""), VerifierOf<quarvex::SetDisplayRequest>(),
     {6, 8, 10, 12}},
    {"SetDisplay", 100, QUARVEX_REQUEST_CALL(SetDisplay, 3, "Wall", "Lobby", "10.0.0.9", "secret"),
     VerifierOf<quarvex::SetDisplayRequest>(), {4, 6, 8, 10, 12},
     [](const uint8_t* body) {
       // The four texts are written in the empty row too; only the token, 0 there and 3 here,
       // makes slot 4 come and go.
       const auto* request = Root<quarvex::SetDisplayRequest>(body);
       EXPECT_EQ(request->token(), 3u);
       EXPECT_EQ(request->name()->str(), "Wall");
       EXPECT_EQ(request->location()->str(), "Lobby");
       EXPECT_EQ(request->address()->str(), "10.0.0.9");
       EXPECT_EQ(request->password()->str(), "secret");
     }},
    {"SetDisplayPaneZero", 101, QUARVEX_REQUEST_CALL(SetDisplayPane, 0, 0, 0, 0, 0, 0),
     VerifierOf<quarvex::SetDisplayPaneRequest>(), {}},
    {"SetDisplayPaneTrackZero", 101, QUARVEX_REQUEST_CALL(SetDisplayPane, 1, 2, 3, 4, 5, 0),
     VerifierOf<quarvex::SetDisplayPaneRequest>(), {4, 6, 8, 10, 12}},
    {"SetDisplayPane", 101, QUARVEX_REQUEST_CALL(SetDisplayPane, 1, 2, 3, 4, 5, 6),
     VerifierOf<quarvex::SetDisplayPaneRequest>(), {4, 6, 8, 10, 12, 14},
     [](const uint8_t* body) {
       // Six numbers in a row are easy to mix up in a call, so each has its own value from 1 to 6,
       // matching its position among the arguments.
       const auto* request = Root<quarvex::SetDisplayPaneRequest>(body);
       EXPECT_EQ(request->displaytoken(), 1u);
       EXPECT_EQ(request->layouttoken(), 2u);
       EXPECT_EQ(request->panetoken(), 3u);
       EXPECT_EQ(request->deviceidentifier(), 4u);
       EXPECT_EQ(request->recordingtoken(), 5u);
       EXPECT_EQ(request->recordingtrackid(), 6u);
     }},
};

QUARVEX_REQUEST_ROWS(Display, kDisplayRows)

}  // namespace
}  // namespace quarvex::client::testing
