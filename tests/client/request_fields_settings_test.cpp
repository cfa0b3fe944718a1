// Request rows: server settings. Strings and lists are present also when empty; the MQTT and
// LDAP details are always a nested table, the location only when the optional holds one.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/schema/common_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"
#include "tests/client/request_fields.h"
#include "tests/client/table_fields.h"

namespace quarvex::client::testing {
namespace {

using ::quarvex::testing::PresentFields;

// Copies the texts out in the order of the list, keeping empty entries. The list must not be null;
// its caller relies on the request writing the vector at voffset 4.
std::vector<std::string> Strings(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* list) {
  std::vector<std::string> strings;
  // Iterating over a vector of offsets gives pointers into the buffer. str() makes owned copies,
  // so the result does not depend on the buffer's lifetime.
  for (const flatbuffers::String* text : *list) strings.push_back(text->str());
  return strings;
}

// Fills each of the nine members with a value other than its default, since a zero or false would
// be left out and the full field list of the SetLDAP row would no longer match. The values are
// positional and the texts differ, so two exchanged strings are noticed.
quarvex::LDAP_DETAILS FullLdap() {
  return quarvex::LDAP_DETAILS{1, "ldap.example", 636, true, "dc=example", "cn=manager", "pw", "uid", "person"};
}

// Most of these requests hold a single field, so what matters is when it disappears. A zero number
// or a false flag gives an empty field list, as with retention time 0 or cloud reporting false; an
// empty string or list still gives {4}. For a flag whose default is false, presence already
// implies true, which is why the row that enables UPnP needs no body check. For nested tables {4}
// says only that the table exists, so their contents are checked in the body.
const RequestRow kSettingsRows[] = {
    {"SetNameEmpty", 56, QUARVEX_REQUEST_CALL(SetName, ""), VerifierOf<quarvex::SetNameRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetNameRequest>(body)->name()->str(), ""); }},
    {"SetName", 56, QUARVEX_REQUEST_CALL(SetName, "Front office"), VerifierOf<quarvex::SetNameRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetNameRequest>(body)->name()->str(), "Front office"); }},
    {"SetLocationAbsent", 57, QUARVEX_REQUEST_CALL(SetLocation, boost::none), VerifierOf<quarvex::SetLocationRequest>(),
     {}},
    // Present and zero is not absent.
    {"SetLocationZero", 57, QUARVEX_REQUEST_CALL(SetLocation, quarvex::LATLONG{0.0, 0.0}),
     VerifierOf<quarvex::SetLocationRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::LatLong* latlong = Root<quarvex::SetLocationRequest>(body)->latlong();
       // The assertion ends the lambda before the reads below go through a null pointer, which is
       // what the accessor returns for an absent struct.
       ASSERT_NE(latlong, nullptr);
       EXPECT_EQ(latlong->latitude(), 0.0);
       EXPECT_EQ(latlong->longitude(), 0.0);
     }},
    {"SetLocationNegative", 57, QUARVEX_REQUEST_CALL(SetLocation, quarvex::LATLONG{-33.8568, -151.2153}),
     VerifierOf<quarvex::SetLocationRequest>(), {4},
     [](const uint8_t* body) {
       // Both coordinates are negative and different, so a lost sign or an exchange of the two
       // shows.
       const quarvex::LatLong* latlong = Root<quarvex::SetLocationRequest>(body)->latlong();
       ASSERT_NE(latlong, nullptr);
       // Exact equality holds because the same literal is converted to the same double on both
       // sides and is stored unchanged.
       EXPECT_EQ(latlong->latitude(), -33.8568);
       EXPECT_EQ(latlong->longitude(), -151.2153);
     }},
    {"SetGPSDeviceEmpty", 75, QUARVEX_REQUEST_CALL(SetGPSDevice, ""), VerifierOf<quarvex::SetGPSDeviceRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetGPSDeviceRequest>(body)->gpsdevice()->str(), ""); }},
    {"SetGPSDevice", 75, QUARVEX_REQUEST_CALL(SetGPSDevice, "COM3"), VerifierOf<quarvex::SetGPSDeviceRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetGPSDeviceRequest>(body)->gpsdevice()->str(), "COM3"); }},
    {"SetLocationRetentionTimeZero", 76, QUARVEX_REQUEST_CALL(SetLocationRetentionTime, 0),
     VerifierOf<quarvex::SetLocationRetentionTimeRequest>(), {}},
    {"SetLocationRetentionTime", 76, QUARVEX_REQUEST_CALL(SetLocationRetentionTime, 604800),
     VerifierOf<quarvex::SetLocationRetentionTimeRequest>(), {4},
     [](const uint8_t* body) {
       // The value does not fit in 16 bits: cut to that width, 604800 would read 14976. The row
       // therefore also checks the width of the field.
       EXPECT_EQ(Root<quarvex::SetLocationRetentionTimeRequest>(body)->locationretentiontime(), 604800u);
     }},
    {"SetOpenStreetMapBaseUrisEmpty", 77, QUARVEX_REQUEST_CALL(SetOpenStreetMapBaseUris, std::vector<std::string>{}),
     VerifierOf<quarvex::SetOpenStreetMapBaseUrisRequest>(), {4},
     [](const uint8_t* body) {
       EXPECT_EQ(Root<quarvex::SetOpenStreetMapBaseUrisRequest>(body)->openstreetmapbaseuris()->size(), 0u);
     }},
    {"SetOpenStreetMapBaseUris", 77,
     QUARVEX_REQUEST_CALL(SetOpenStreetMapBaseUris, std::vector<std::string>{"https://b.tile/", "", "https://a.tile/"}),
     VerifierOf<quarvex::SetOpenStreetMapBaseUrisRequest>(), {4},
     [](const uint8_t* body) {
       // The order sent is neither sorted nor free of gaps: "b" comes before "a", with an empty
       // text between them. All three must return in place, so the writer may not sort the
       // addresses or skip the empty one.
       EXPECT_EQ(Strings(Root<quarvex::SetOpenStreetMapBaseUrisRequest>(body)->openstreetmapbaseuris()),
                 (std::vector<std::string>{"https://b.tile/", "", "https://a.tile/"}));
     }},
    // The details are a table even when every value is empty; port 0 is left out of it, and
    // the state and state message are never written.
    {"SetMQTTEmpty", 92, QUARVEX_REQUEST_CALL(SetMQTT, "", 0, "", ""), VerifierOf<quarvex::SetMQTTRequest>(), {4},
     [](const uint8_t* body) {
       // The row's own list {4} covers the outer request only. The nested table has voffsets of
       // its own, starting again at 4, and needs a second look through PresentFields.
       const quarvex::MQTTDetails* mqtt = Root<quarvex::SetMQTTRequest>(body)->mqtt();
       ASSERT_NE(mqtt, nullptr);
       // The three voffsets are the strings read below; the gap at 6 is the port.
       EXPECT_EQ(PresentFields(mqtt), (std::vector<uint16_t>{4, 8, 10}));
       EXPECT_EQ(mqtt->hostname()->str(), "");
       EXPECT_EQ(mqtt->username()->str(), "");
       EXPECT_EQ(mqtt->password()->str(), "");
     }},
    {"SetMQTT", 92, QUARVEX_REQUEST_CALL(SetMQTT, "broker.local", 8883, "camera", "hunter2"),
     VerifierOf<quarvex::SetMQTTRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::MQTTDetails* mqtt = Root<quarvex::SetMQTTRequest>(body)->mqtt();
       ASSERT_NE(mqtt, nullptr);
       // Compared with the row above, only 6 is added, for the port that is no longer zero.
       EXPECT_EQ(PresentFields(mqtt), (std::vector<uint16_t>{4, 6, 8, 10}));
       EXPECT_EQ(mqtt->hostname()->str(), "broker.local");
       EXPECT_EQ(mqtt->port(), 8883);
       // Username and password are neighbouring strings, so they are given different texts; the
       // field list alone would not show them exchanged.
       EXPECT_EQ(mqtt->username()->str(), "camera");
       EXPECT_EQ(mqtt->password()->str(), "hunter2");
     }},
    {"SetCloudReportingFalse", 103, QUARVEX_REQUEST_CALL(SetCloudReporting, false),
     VerifierOf<quarvex::SetCloudReportingRequest>(), {}},
    {"SetCloudReporting", 103, QUARVEX_REQUEST_CALL(SetCloudReporting, true),
     VerifierOf<quarvex::SetCloudReportingRequest>(), {4},
     [](const uint8_t* body) { EXPECT_TRUE(Root<quarvex::SetCloudReportingRequest>(body)->cloudreporting()); }},
    {"SetAPIEmptyKeyDisabled", 107, QUARVEX_REQUEST_CALL(SetAPI, "", false), VerifierOf<quarvex::SetAPIRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetAPIRequest>(body)->key()->str(), ""); }},
    {"SetAPI", 107, QUARVEX_REQUEST_CALL(SetAPI, "k-123", true), VerifierOf<quarvex::SetAPIRequest>(), {4, 6},
     [](const uint8_t* body) {
       // The key is written in both rows of this request, but `enabled` at voffset 6 appears only
       // when it is true. With an empty key and false, the list is {4}.
       EXPECT_EQ(Root<quarvex::SetAPIRequest>(body)->key()->str(), "k-123");
       EXPECT_TRUE(Root<quarvex::SetAPIRequest>(body)->enabled());
     }},
    // A default record: the six strings, present and empty; no scalar.
    {"SetLDAPDefault", 109, QUARVEX_REQUEST_CALL(SetLDAP, quarvex::LDAP_DETAILS{}), VerifierOf<quarvex::SetLDAPRequest>(),
     {4},
     [](const uint8_t* body) {
       const quarvex::LDAPDetails* ldap = Root<quarvex::SetLDAPRequest>(body)->ldap();
       ASSERT_NE(ldap, nullptr);
       // The missing 4, 8 and 10 are the scalars enabled, port and ssl, each left out at its
       // default. The six strings remain, and str() can be called on them although they are empty.
       EXPECT_EQ(PresentFields(ldap), (std::vector<uint16_t>{6, 12, 14, 16, 18, 20}));
       EXPECT_EQ(ldap->hostname()->str(), "");
       // Only the first and the last string are read; the presence of those between them is
       // already settled by the field list.
       EXPECT_EQ(ldap->userobjectclass()->str(), "");
     }},
    {"SetLDAP", 109, QUARVEX_REQUEST_CALL(SetLDAP, FullLdap()), VerifierOf<quarvex::SetLDAPRequest>(), {4},
     [](const uint8_t* body) {
       const quarvex::LDAPDetails* ldap = Root<quarvex::SetLDAPRequest>(body)->ldap();
       ASSERT_NE(ldap, nullptr);
       // With FullLdap the three scalars return to their places between the strings, which
       // completes the run from 4 to 20. If a member is added to the record, FullLdap and both
       // field lists have to follow.
       EXPECT_EQ(PresentFields(ldap), (std::vector<uint16_t>{4, 6, 8, 10, 12, 14, 16, 18, 20}));
       EXPECT_TRUE(ldap->enabled());
       EXPECT_EQ(ldap->hostname()->str(), "ldap.example");
       // The port stands between two flags in the record and in the table. Its value cannot be
       // taken for either of them, so a shift by one member shows.
       EXPECT_EQ(ldap->port(), 636);
       EXPECT_TRUE(ldap->ssl());
       EXPECT_EQ(ldap->basedn()->str(), "dc=example");
       EXPECT_EQ(ldap->managerdn()->str(), "cn=manager");
       EXPECT_EQ(ldap->managerpassword()->str(), "pw");
       EXPECT_EQ(ldap->usernameattribute()->str(), "uid");
       EXPECT_EQ(ldap->userobjectclass()->str(), "person");
     }},
    {"SetDVLAAPIKeyEmpty", 116, QUARVEX_REQUEST_CALL(SetDVLAAPIKey, ""), VerifierOf<quarvex::SetDVLAAPIKeyRequest>(),
     {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetDVLAAPIKeyRequest>(body)->dvlaapikey()->str(), ""); }},
    {"SetHTTPPortsEmpty", 120, QUARVEX_REQUEST_CALL(SetHTTPPorts, std::vector<uint16_t>{}),
     VerifierOf<quarvex::SetHTTPPortsRequest>(), {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetHTTPPortsRequest>(body)->quarvexhttpports()->size(), 0u); }},
    {"SetHTTPPorts", 120, QUARVEX_REQUEST_CALL(SetHTTPPorts, std::vector<uint16_t>{8080, 80, 65535}),
     VerifierOf<quarvex::SetHTTPPortsRequest>(), {4},
     [](const uint8_t* body) {
       // The list is unsorted and ends with the largest 16-bit number. A sorting writer would put
       // 80 first, and a signed element type would turn 65535 into -1.
       const auto* ports = Root<quarvex::SetHTTPPortsRequest>(body)->quarvexhttpports();
       EXPECT_EQ(std::vector<uint16_t>(ports->begin(), ports->end()), (std::vector<uint16_t>{8080, 80, 65535}));
     }},
    {"SetUPNPEnabledFalse", 121, QUARVEX_REQUEST_CALL(SetUPNPEnabled, false),
     VerifierOf<quarvex::SetUPNPEnabledRequest>(), {}},
    {"SetUPNPEnabled", 121, QUARVEX_REQUEST_CALL(SetUPNPEnabled, true), VerifierOf<quarvex::SetUPNPEnabledRequest>(),
     {4}},
    {"SetIOEmpty", 122, QUARVEX_REQUEST_CALL(SetIO, std::vector<quarvex::IOCHIP>{}), VerifierOf<quarvex::SetIORequest>(),
     {4},
     [](const uint8_t* body) { EXPECT_EQ(Root<quarvex::SetIORequest>(body)->chips()->size(), 0u); }},
    {"SetIO", 122,
     QUARVEX_REQUEST_CALL(SetIO, std::vector<quarvex::IOCHIP>{{"gpiochip1", {{3, "relay"}}, {}, {}}, {"gpiochip0", {}, {}, {}}}),
     VerifierOf<quarvex::SetIORequest>(), {4},
     [](const uint8_t* body) {
       const auto* chips = Root<quarvex::SetIORequest>(body)->chips();
       // Sizes are asserted at each level before Get is called, first for the chips and then for
       // the lines of the first chip, because Get needs an index within the vector.
       ASSERT_EQ(chips->size(), 2u);
       EXPECT_EQ(chips->Get(0)->name()->str(), "gpiochip1");
       ASSERT_EQ(chips->Get(0)->lines()->size(), 1u);
       // The entry {3, "relay"} sits in the first of the chip's three lists, and that list arrives
       // as lines().
       EXPECT_EQ(chips->Get(0)->lines()->Get(0)->line(), 3u);
       EXPECT_EQ(chips->Get(0)->lines()->Get(0)->name()->str(), "relay");
       // The chip with the higher number was sent first, so finding gpiochip0 second shows that
       // the order of the call is kept. Its own lists are empty, and it still takes its place in
       // the vector.
       EXPECT_EQ(chips->Get(1)->name()->str(), "gpiochip0");
     }},
    {"SetTelegramBotTokenEmpty", 130, QUARVEX_REQUEST_CALL(SetTelegramBotToken, ""),
     VerifierOf<quarvex::SetTelegramBotTokenRequest>(), {4},
     [](const uint8_t* body) {
       EXPECT_EQ(Root<quarvex::SetTelegramBotTokenRequest>(body)->telegrambottoken()->str(), "");
     }},
    {"SetTelegramBotToken", 130, QUARVEX_REQUEST_CALL(SetTelegramBotToken, "123:abc"),
     VerifierOf<quarvex::SetTelegramBotTokenRequest>(), {4},
     [](const uint8_t* body) {
       // The colon is part of the text: the token has to arrive as one string, not split or
       // shortened at that character.
       EXPECT_EQ(Root<quarvex::SetTelegramBotTokenRequest>(body)->telegrambottoken()->str(), "123:abc");
     }},
};

QUARVEX_REQUEST_ROWS(Settings, kSettingsRows)

}  // namespace
}  // namespace quarvex::client::testing
