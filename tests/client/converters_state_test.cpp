// The Subscribe and GetState replies: the whole state from a server's body, every check in
// its order with its text, the defaults that are not 0, the keep rules, and the decode budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "client/client.h"
#include "client/decode_budget.h"
#include "client/schema/state_generated.h"
#include "client/schema/verify.h"
#include "client/state_responses.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/dispatch_client/state_bodies.h"

namespace quarvex::client {
namespace {

using testing::BuildGetStateBody;
using testing::BuildSubscribeBody;
using testing::Bytes;
using testing::DispatchClient;
using testing::StateOptions;

// Takes the path of a real reply: the client inflates the body, decodes it by message type and
// records the result under its request number. The later tests mostly call the decoder directly,
// so this one also covers the step in between.
TEST(ConvertersStateTest, SubscribeReplyThroughTheDispatchBecomesTheWholeState) {
  DispatchClient client;
  // The second flag goes with a deflated body; the tests that pass a plain body set it to false.
  // Type 37 leads to the Subscribe decoder, and 300 comes back as the first member of the record.
  client.HandleMessage(false, true, 37, 300, testing::Deflate(BuildSubscribeBody()));
  const auto& records = client.subscriberequests_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, 300);
  const SUBSCRIBERESPONSE& state = records[0].second;
  ASSERT_EQ(state.error.code, 0) << state.error.text;
  EXPECT_EQ(state.error.text, "");
  EXPECT_EQ(state.text1, "Quarvex NVR");
  EXPECT_EQ(state.text3, "x86_64");
  EXPECT_EQ(state.value1, -3);
  EXPECT_EQ(state.text5, "text14");
  EXPECT_EQ(state.version, utility::Version(5, 2, 1234));
  EXPECT_EQ(state.value2, 0x0123456789abcdefu);
  EXPECT_EQ(state.texts1, (std::vector<std::string>{"PATH=/usr/bin", "LANG=C"}));
  ASSERT_EQ(state.onvifusers.size(), 1u);
  EXPECT_EQ(state.onvifusers[0].username, "onvif");
  ASSERT_EQ(state.groups.size(), 1u);
  EXPECT_EQ(state.groups[0].recordings, std::vector<uint64_t>{7});
  ASSERT_EQ(state.users.size(), 1u);
  // The ids are signed, and a negative one has to survive the conversion.
  EXPECT_EQ(state.users[0].telegramids, (std::vector<int64_t>{-100123, 4567}));
  ASSERT_EQ(state.files.size(), 1u);
  EXPECT_EQ(state.files[0].mountpoint, "/data");
  ASSERT_EQ(state.receivers.size(), 1u);
  EXPECT_EQ(state.receivers[0].username, "");
  ASSERT_EQ(state.recordings.size(), 1u);
  EXPECT_EQ(state.recordings[0].name, "Front door");
  // The log keeps the server's order and leaves out the line without text.
  ASSERT_EQ(state.serverlogmessages.size(), 2u);
  EXPECT_EQ(state.serverlogmessages[0], (LOGMESSAGE{1001, Severity::Debug, "line 1"}));
  EXPECT_EQ(state.serverlogmessages[1], (LOGMESSAGE{1003, Severity::Warning, "line 3"}));
  ASSERT_EQ(state.layouts.size(), 1u);
  ASSERT_EQ(state.layouts[0].windows.size(), 1u);
  const LAYOUTWINDOW& window = state.layouts[0].windows[0];
  EXPECT_EQ(window.value1, -1920);
  ASSERT_EQ(window.items1.size(), 1u);
  EXPECT_EQ(window.items1[0].value1, 0);  // the first list has no track id
  EXPECT_EQ(window.items1[0].value2, 1);
  ASSERT_EQ(window.items2.size(), 1u);
  EXPECT_EQ(window.items2[0].value1, 5);
  EXPECT_TRUE(state.layouts[0].flag);
  // A map without its image checksum is left out; the others keep their order.
  ASSERT_EQ(state.maps.size(), 2u);
  EXPECT_EQ(state.maps[0].token, 41u);
  EXPECT_EQ(state.maps[1].token, 43u);
  EXPECT_EQ(state.value4, 44u);
  ASSERT_TRUE(state.latlong.has_value());
  // Both coordinates are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(state.latlong->latitude, 51.5);
  EXPECT_EQ(state.latlong->longitude, -0.125);
  ASSERT_EQ(state.indices.size(), 1u);
  ASSERT_EQ(state.diskstates.size(), 1u);
  EXPECT_EQ(state.diskstates[0].id, "disk0");
  EXPECT_EQ(state.mqtt.hostname, "broker");
  EXPECT_EQ(state.mqtt.port, 0);  // table present without its port
  // 0 here is a value read from the reply. Without the field the result would be 2, as the test of
  // the defaults shows, so the two cases stay distinguishable.
  EXPECT_EQ(static_cast<int>(state.apistate), 0);
  EXPECT_EQ(state.ldap.value1, 1);
  EXPECT_EQ(state.ldap.value2, 636);
  EXPECT_FALSE(state.ldap.flag);
  // A node without recordings is kept with an empty list, not dropped.
  ASSERT_EQ(state.nodes.size(), 2u);
  ASSERT_EQ(state.nodes[0].recordings.size(), 1u);
  EXPECT_TRUE(state.nodes[1].recordings.empty());
  ASSERT_EQ(state.shellydevices.size(), 1u);
  EXPECT_EQ(state.shellydevices[0].token, 82u);
  ASSERT_EQ(state.schedules.size(), 1u);
  EXPECT_EQ(state.schedules[0].schedule, (std::vector<bool>{false, true, true}));
}

// Leaving out these settings is no error, unlike the required fields further down. A missing MQTT
// table gives port 1883, while a table without its port gives 0 in the test above; the default
// thus belongs to the missing table and not to the missing port.
TEST(ConvertersStateTest, AbsentSettingsTakeTheirDefaults) {
  StateOptions options;
  options.omit = {74, 112, 118, 54, 50};
  const SUBSCRIBERESPONSE state = DecodeSubscribeResponse(BuildSubscribeBody(options));
  ASSERT_EQ(state.error.code, 0);
  EXPECT_EQ(static_cast<int>(state.apistate), 2);
  EXPECT_EQ(state.mqtt.port, 1883);
  EXPECT_EQ(state.mqtt.hostname, "");
  EXPECT_EQ(state.ldap.value2, 389);
  EXPECT_FALSE(state.latlong.has_value());
  EXPECT_TRUE(state.layouts.empty());
  EXPECT_TRUE(state.plugins.empty());
}

// The required fields lie on both sides of this one, 12 and 16, so a check that covered the whole
// run would wrongly refuse the reply. The missing text reads as empty.
TEST(ConvertersStateTest, Field14IsNotRequired) {
  StateOptions options;
  options.omit = {14};
  const SUBSCRIBERESPONSE state = DecodeSubscribeResponse(BuildSubscribeBody(options));
  EXPECT_EQ(state.error.code, 0);
  EXPECT_EQ(state.text5, "");
}

// One body recipe and the result expected from both decoders. The code is shared, while the text
// of a missing field names the reply it came from.
struct CheckCase {
  StateOptions options;
  uint16_t code;
  const char* subscribe;
  const char* getstate;  // nullptr: the reply has no such check
};

// A missing field gives code 9, a list with a bad element code 4. The cases with two faults fix
// the order: without 22 and 24 the parameters are reported, not the ONVIF users. With a bad
// element in 24 and no 26 the bad user is reported, so a list is converted before the presence of
// the next one is checked.
TEST(ConvertersStateTest, EveryCheckInItsOrderWithItsText) {
  const CheckCase cases[] = {
      {{.omit = {4}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {6}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {8}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {12}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {16}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {20}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {22, 24}}, 9, "SubscribeResponse missing Parameters", "GetStateResponse missing Parameters"},
      {{.omit = {24}}, 9, "SubscribeResponse missing ONVIF users", "GetStateResponse missing ONVIF users"},
      {{.omit = {26}, .invalid_list = 24}, 4, "GetONVIFUsersResponse invalid user",
       "GetONVIFUsersResponse invalid user"},
      {{.omit = {26}}, 9, "SubscribeResponse missing Groups", "GetStateResponse missing Groups"},
      {{.omit = {}, .invalid_list = 26}, 4, "GetGroupsResponse invalid group", "GetGroupsResponse invalid group"},
      {{.omit = {28}}, 9, "SubscribeResponse missing Users", "GetStateResponse missing Users"},
      {{.omit = {}, .invalid_list = 28}, 4, "GetUsersResponse invalid user", "GetUsersResponse invalid user"},
      {{.omit = {30}}, 9, "SubscribeResponse missing Files", "GetStateResponse missing Files"},
      {{.omit = {}, .invalid_list = 30}, 4, "GetFilesResponse invalid file", "GetFilesResponse invalid file"},
      {{.omit = {32}}, 9, "SubscribeResponse missing Receivers", "GetStateResponse missing Receivers"},
      {{.omit = {}, .invalid_list = 32}, 4, "GetReceiversResponse invalid receiver", "GetReceiversResponse invalid receiver"},
      {{.omit = {34}}, 9, "SubscribeResponse missing Recordings", "GetStateResponse missing Recordings"},
      {{.omit = {}, .invalid_list = 34}, 4, "GetRecordingsResponse invalid Recording", "GetRecordingsResponse invalid Recording"},
      {{.omit = {}, .invalid_track = true}, 4, "GetRecordingsResponse invalid RecordingTrack(video)",
       "GetRecordingsResponse invalid RecordingTrack(video)"},
      {{.omit = {36}}, 9, "SubscribeResponse missing server log messages",
       "GetStateResponse missing server log messages"},
      {{.omit = {}, .invalid_list = 120}, 4, "GetRecordingsResponse invalid Recording", nullptr},
  };
  for (const CheckCase& c : cases) {
    // Both decoders get the same faults, so a check added to just one of them shows up here.
    const SUBSCRIBERESPONSE subscribe = DecodeSubscribeResponse(BuildSubscribeBody(c.options));
    EXPECT_EQ(subscribe.error.code, c.code) << c.subscribe;
    EXPECT_EQ(subscribe.error.text, c.subscribe);
    // Nothing converted before the failure is kept.
    EXPECT_EQ(subscribe.text1, "");
    EXPECT_TRUE(subscribe.onvifusers.empty());
    EXPECT_TRUE(subscribe.serverlogmessages.empty());
    // A failed reply is a blank object, not one with the defaults filled in: the port is 0 and not
    // 1883.
    EXPECT_EQ(subscribe.mqtt.port, 0);
    const GETSTATERESPONSE getstate = DecodeGetStateResponse(BuildGetStateBody(c.options));
    // Here GetState must succeed in spite of the fault, which proves that it does not apply the
    // Subscribe check.
    if (c.getstate == nullptr) {
      EXPECT_EQ(getstate.error.code, 0) << getstate.error.text;
    } else {
      EXPECT_EQ(getstate.error.code, c.code) << c.getstate;
      EXPECT_EQ(getstate.error.text, c.getstate);
      EXPECT_TRUE(getstate.recordings.empty());
    }
  }
}

// A body that fails verification still produces a record, so the waiting request gets an answer.
// Code 4 is shared with bad elements; the text tells them apart.
TEST(ConvertersStateTest, UnverifiableBodies) {
  Bytes truncated = BuildSubscribeBody();
  truncated.resize(truncated.size() / 2);
  // An empty body, a short one of zeros, the first half of a valid reply, and 100 bytes of 0xff,
  // which as offsets point far outside the body.
  const Bytes bodies[] = {{}, Bytes(11, 0), truncated, Bytes(100, 0xff)};
  for (const Bytes& body : bodies) {
    // A new client for each body keeps the record counts below at exactly one.
    DispatchClient client;
    client.HandleMessage(false, false, 37, 1, body);
    client.HandleMessage(false, false, 58, 1, body);
    ASSERT_EQ(client.subscriberequests_.Records().size(), 1u);
    const SUBSCRIBERESPONSE& subscribe = client.subscriberequests_.Records()[0].second;
    EXPECT_EQ(subscribe.error.code, 4);
    EXPECT_EQ(subscribe.error.text, "SubscribeResponse verification failed");
    EXPECT_FALSE(subscribe.latlong.has_value());
    EXPECT_EQ(subscribe.mqtt.port, 0);
    // Neither 389 nor another default may appear in a failed reply.
    EXPECT_EQ(subscribe.ldap.value2, 0);
    ASSERT_EQ(client.getstaterequests_.Records().size(), 1u);
    EXPECT_EQ(client.getstaterequests_.Records()[0].second.error.text, "GetStateResponse verification failed");
  }
}

// The two replies share much of their content but not their field numbers: layouts and location
// are 44 and 46 here. Reading them at the Subscribe numbers would lose them or pick up something
// else.
TEST(ConvertersStateTest, GetStateReadsItsOwnLayoutAndLocationOffsets) {
  const GETSTATERESPONSE state = DecodeGetStateResponse(BuildGetStateBody());
  ASSERT_EQ(state.error.code, 0) << state.error.text;
  ASSERT_EQ(state.layouts.size(), 1u);
  EXPECT_EQ(state.layouts[0].name, "Entrance");
  ASSERT_TRUE(state.latlong.has_value());
  EXPECT_EQ(state.latlong->latitude, -33.9);
  EXPECT_EQ(state.serverlogmessages.size(), 2u);

  StateOptions options;
  // Both fields are optional in this reply too, so the code stays 0.
  options.omit = {44, 46};
  const GETSTATERESPONSE bare = DecodeGetStateResponse(BuildGetStateBody(options));
  ASSERT_EQ(bare.error.code, 0);
  EXPECT_TRUE(bare.layouts.empty());
  EXPECT_FALSE(bare.latlong.has_value());
}

TEST(ConvertersStateTest, ABodyWhoseOffsetsAliasOneStringIsRefusedByTheDecodeBudget) {
  // 20,000 offsets to one 64 KiB string: a 150 KB body asking for 1.3 GB of copies.
  flatbuffers::FlatBufferBuilder b;
  // The string is stored once. 20,000 offsets of 4 bytes add 80,000 bytes to its 65,536, about 146
  // KB in total, which the size check below confirms.
  const auto big = b.CreateString(std::string(64 * 1024, 'a'));
  const std::vector<flatbuffers::Offset<flatbuffers::String>> aliases(20000, big);
  const auto environment = b.CreateVector(aliases);
  const auto text = b.CreateString("t");
  const auto empty = b.CreateVector(std::vector<flatbuffers::Offset<flatbuffers::String>>{});
  const quarvex::Version version(1, 2, 3);
  // These fields get the reply past the check for missing parameters, so that the decoder reaches
  // the environment list. The ONVIF users are absent: if the copies were let through, the reply
  // would end with code 9 instead of the expected 4.
  quarvex::SubscribeResponseBuilder root(b);
  root.add_name(text);
  root.add_text6(text);
  root.add_architecture(text);
  root.add_text12(text);
  root.add_version(&version);
  root.add_environmentvariables(environment);
  root.add_texts22(empty);
  b.Finish(root.Finish());
  const Bytes body(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  ASSERT_LT(body.size(), 200u * 1024);

  DispatchClient client;
  client.HandleMessage(false, false, 37, 8, body);
  ASSERT_EQ(client.subscriberequests_.Records().size(), 1u);
  EXPECT_EQ(client.subscriberequests_.Records()[0].second.error.code, 4);
  // The exceeded budget does not escape from HandleMessage as an exception; it becomes the same
  // reply as a body that fails verification, and the strings copied up to that point are
  // discarded.
  EXPECT_EQ(client.subscriberequests_.Records()[0].second.error.text, "SubscribeResponse verification failed");
  EXPECT_TRUE(client.subscriberequests_.Records()[0].second.texts1.empty());
}

// The process's peak resident memory in bytes, from the kernel; ResetPeakMemory lowers the
// peak to what is resident now. The kernel keeps the peak lazily (resident pages counted per
// thread, the mark raised only at some points), so a later reading can come out a few pages
// lower than an earlier one: compare readings as signed numbers.
int64_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The prefix is 6 characters long, std::stoll skips the blanks after it and stops at the unit.
    // The kernel counts in units of 1,024 bytes, so a line with 2048 kB gives 2,097,152. Without
    // such a line the function returns 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}
// The temporary stream is closed at the end of the statement, which flushes the write, so the peak
// is reset before the function returns.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A state reply of 60 MiB that verifies, whose environment list is 15.7 million offsets to
// one 24-byte string: its per-byte allowance would admit the ~880 MB of copies it asks for
// (some 1.7 GB held), and only the absolute cap refuses it. The reply ends with the
// verification error, nothing of the list is held, and the next frame is handled as usual.
// Without the network, so that no request's time-out races the decoding on a slow machine.
TEST(ConvertersStateTest, AnAliasingReplyOf60MiBIsRefusedAtTheAbsoluteCap) {
  StateOptions options;
  // 60 MiB divided by 4 bytes for an offset gives 15,728,640 elements.
  options.aliased_environment = (uint32_t{60} << 20) / sizeof(flatbuffers::uoffset_t);
  const Bytes body = BuildSubscribeBody(options);
  ASSERT_LE(body.size(), kMaxFrameBody);
  // The refusal carries the text of a failed verification, so the test first shows that the
  // verifier accepts this body. The error below can then come only from the budget.
  ASSERT_NE(schema::ReadBody<quarvex::SubscribeResponse>(body), nullptr);
  // The cost of one element is its string object plus 24 characters; with a 32-byte std::string
  // that is 56 bytes, or 880,803,840 for the list. The next two checks place this below the
  // per-byte allowance and above the cap. If the constants change so that this no longer holds,
  // the test stops here instead of passing for another reason.
  const uint64_t asked = uint64_t{options.aliased_environment} * (sizeof(std::string) + 24);
  ASSERT_LT(asked, kDecodeBudgetFloor + kDecodeBudgetPerBodyByte * body.size());
  ASSERT_GT(asked, kDecodeBudgetMax);

  DispatchClient client;
  // Reset after the body is built, because a higher peak left by the building would hide what the
  // decoding adds.
  ResetPeakMemory();
  const int64_t before = PeakMemory();
  client.HandleMessage(false, false, 37, 5, body);
  ASSERT_EQ(client.subscriberequests_.Records().size(), 1u);
  const SUBSCRIBERESPONSE& response = client.subscriberequests_.Records()[0].second;
  EXPECT_EQ(response.error.code, 4);
  EXPECT_EQ(response.error.text, "SubscribeResponse verification failed");
  EXPECT_TRUE(response.texts1.empty());
  // At most the capped copies, never the list's gigabytes.
  EXPECT_LT(PeakMemory() - before, int64_t{1} << 30);

  // An empty body is a valid keep-alive reply, unlike for Subscribe. Its code 0 shows that the
  // client goes on working after the refusal.
  client.HandleMessage(false, false, 27, 6, Bytes{});
  ASSERT_EQ(client.keepaliverequests_.Records().size(), 1u);
  EXPECT_EQ(client.keepaliverequests_.Records()[0].second.error.code, 0);
}

}  // namespace
}  // namespace quarvex::client
