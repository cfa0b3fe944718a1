// Field defaults, reserved slots and optional values: the parts of the wire layout that a
// slot off by one or a missing default would silently break.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "client/schema/body_builder.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "client/schema/verify.h"

namespace {

using quarvex::schema::BodyBuilder;
using quarvex::schema::ReadBody;
using quarvex::schema::VerifyBody;
using Bytes = std::vector<uint8_t>;

// Root offset 8, empty vtable at 4, table at 8: a table with every field absent.
const Bytes kEmptyTable = {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0};

// Looks only at the vtable, so it tells a field that was written from one that merely reads as its
// default. It does not verify the body, so it is meant for bodies built in these tests.
bool Present(std::span<const uint8_t> body, uint16_t voffset) {
  return flatbuffers::GetRoot<flatbuffers::Table>(body.data())->CheckField(voffset);
}

// Detaches a finished body from its builder, so that it outlives a builder local to a lambda or
// one that is cleared and used again.
Bytes Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// One scalar field: where it sits, its declared default, how to write it and how to read it.
struct FieldCase {
  const char* name;
  // Taken from the generated header, while wire_voffset is written out by hand. The two agree only
  // as long as the schema keeps its field order.
  uint16_t generated_voffset;
  // Voffsets start at 4 and grow by 2 per slot, so 62 is slot 29, counted from 0.
  uint16_t wire_voffset;
  // Held as int64_t so that bools and integers of different widths fit in one table.
  int64_t declared_default;
  // Makes a body whose table sets this one field and no other.
  std::function<Bytes(int64_t)> build;
  // Returns nullopt when the body does not verify, which keeps a rejected body apart from a field
  // that reads 0.
  std::function<std::optional<int64_t>(std::span<const uint8_t>)> read;
};

// Makes one row from a table and field name: the label, both voffsets, the default, and a writer
// and reader that use the generated builder and getter. The decltype cast turns the int64_t into
// whatever type the getter returns, so the same macro serves bool and integer fields. The def
// argument is the expectation and is never passed to the generated code.
#define FIELD_CASE(Table, field, VT, voffset, def)                                               \
  FieldCase {                                                                                      \
    #Table "." #field, quarvex::Table::VT, voffset, def,                                           \
        [](int64_t v) {                                                                            \
          BodyBuilder b;                                                                           \
          quarvex::Table##Builder t(b);                                                            \
          t.add_##field(static_cast<decltype(std::declval<const quarvex::Table&>().field())>(v));  \
          return Copy(b.FinishBody(t.Finish()));                                                   \
        },                                                                                         \
        [](std::span<const uint8_t> body) -> std::optional<int64_t> {                             \
          const auto* t = ReadBody<quarvex::Table>(body);                                          \
          if (!t) return std::nullopt;                                                             \
          return int64_t(t->field());                                                              \
        }                                                                                          \
  }

// The list is built on the first call and shared by the three tests that loop over it.
const std::vector<FieldCase>& FieldCases() {
  static const std::vector<FieldCase> cases = {
      // Every non-zero default of the schema but SubscribeResponse.apistate (state_test.cpp).
      FIELD_CASE(AddTrack2Request, option19, VT_OPTION19, 62, 1),
      FIELD_CASE(ChangeTrack2Request, option35, VT_OPTION35, 94, 1),
      FIELD_CASE(MetadataFrame, metadataversion, VT_METADATAVERSION, 20, 1),
      FIELD_CASE(ObjectDetectorFrame, objectdetectorversion, VT_OBJECTDETECTORVERSION, 20, 1),
      FIELD_CASE(CoralDetectorFrame, coraldetectorversion, VT_CORALDETECTORVERSION, 20, 1),
      FIELD_CASE(ONVIFUser, onvifuserlevel, VT_ONVIFUSERLEVEL, 8, 1),
      FIELD_CASE(ONVIFUserAdded, onvifuserlevel, VT_ONVIFUSERLEVEL, 8, 1),
      FIELD_CASE(ONVIFUserChanged, onvifuserlevel, VT_ONVIFUSERLEVEL, 8, 1),
      FIELD_CASE(AddONVIFUserRequest, onvifuserlevel, VT_ONVIFUSERLEVEL, 8, 1),
      FIELD_CASE(ChangeONVIFUserRequest, onvifuserlevel, VT_ONVIFUSERLEVEL, 10, 1),
      FIELD_CASE(EventAction, enabled, VT_ENABLED, 12, 1),
      FIELD_CASE(GetChildFoldersRequest, flag, VT_FLAG, 6, 1),
      // Their zero-default neighbours: the same kind of field without a declared default.
      FIELD_CASE(AddEventActionRequest, enabled, VT_ENABLED, 10, 0),
      FIELD_CASE(ChangeEventActionRequest, enabled, VT_ENABLED, 12, 0),
      FIELD_CASE(APIChanged, state, VT_STATE, 8, 0),
      FIELD_CASE(H264Frame, marker, VT_MARKER, 10, 0),
      FIELD_CASE(JPEGFrame, restartinterval, VT_RESTARTINTERVAL, 18, 0),
      FIELD_CASE(AddTrack2Request, option18, VT_OPTION18, 60, 0),
  };
  return cases;
}

TEST(Defaults, FieldsSitAtTheirWireVoffsets) {
  // A field inserted ahead of option19 would move its constant from 62 to 64 and fail here, even
  // though code built from the same header would still agree with itself.
  for (const auto& c : FieldCases()) EXPECT_EQ(c.generated_voffset, c.wire_voffset) << c.name;
}

TEST(Defaults, AbsentFieldReadsItsDeclaredDefault) {
  // The empty table stores nothing, so the value can come only from the getter's built-in default.
  for (const auto& c : FieldCases()) EXPECT_EQ(c.read(kEmptyTable), c.declared_default) << c.name;
}

TEST(Defaults, BuilderLeavesTheDefaultOutAndWritesAnyOtherValue) {
  for (const auto& c : FieldCases()) {
    // FlatBuffers leaves out a scalar equal to its default and trusts the reader to supply it.
    // Writer and reader therefore have to agree on the default, or the value changes silently in
    // between.
    const Bytes with_default = c.build(c.declared_default);
    EXPECT_FALSE(Present(with_default, c.wire_voffset)) << c.name;
    EXPECT_EQ(c.read(with_default), c.declared_default) << c.name;

    // For a default of 1 the other value is 0, and that zero has to be written: a disabled
    // EventAction whose enabled field was left out would read back as enabled.
    const int64_t other = c.declared_default == 0 ? 1 : 0;
    const Bytes with_other = c.build(other);
    EXPECT_TRUE(Present(with_other, c.wire_voffset)) << c.name;
    EXPECT_EQ(c.read(with_other), other) << c.name;
  }
}

TEST(Defaults, ShorterVtableReadsLaterFieldsAsAbsent) {
  // A RecordingJobSourceTrack written by an older peer: only token and recordingtrackid.
  BodyBuilder b;
  // Built slot by slot instead of through the generated Create function, to control which fields
  // the table contains.
  const auto start = b.StartTable();
  b.AddElement<uint64_t>(quarvex::RecordingJobSourceTrack::VT_TOKEN, 5, 0);
  // EndTable ends the vtable after the highest field written. Here that is voffset 4, so the
  // vtable is 6 bytes long and every later slot lies beyond its end.
  const auto table = b.EndTable(start);
  const auto body = b.FinishBody(flatbuffers::Offset<quarvex::RecordingJobSourceTrack>(table));
  const auto* track = ReadBody<quarvex::RecordingJobSourceTrack>(body);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->token(), 5u);
  // A slot beyond the vtable is treated like an empty one: scalars give their default and the
  // string gives a null pointer.
  EXPECT_EQ(track->recordingtrackid(), 0u);
  EXPECT_EQ(track->state(), 0);
  EXPECT_EQ(track->error(), nullptr);
}

// A value of the wrong kind in a reserved slot: an 8-byte word that would be an offset far
// outside the body if anything verified or read it.
constexpr uint64_t kGarbage = 0xFFFFFFF0FFFFFFF0;

// Writes the group layout by raw voffset, because the generated builders offer no way to fill the
// reserved slot. The Table parameter only types the final offset; shift decides where the fields
// go.
template <typename Table>
Bytes GroupLayoutWithReservedSlot(uint16_t shift) {
  // Group, GroupAdded, GroupChanged and ChangeGroupRequest share one layout (reserved slot 28);
  // AddGroupRequest has it without the token, every voffset 2 lower (reserved slot 26).
  BodyBuilder b;
  // Strings have to be finished before StartTable, since FlatBuffers does not allow another object
  // to be built inside an open table.
  const auto name = b.CreateString("Operators");
  const auto ldap = b.CreateString("cn=operators");
  const auto start = b.StartTable();
  // With a shift of 2 there is no token, and voffset 4 belongs to the name instead (6 - 2).
  if (shift == 0) b.AddElement<uint64_t>(4, 12, 0);
  b.AddOffset(uint16_t(6 - shift), name);
  b.AddElement<uint8_t>(uint16_t(26 - shift), 1, 0);  // managemedia
  // Lands on 28, or on 26 with a shift of 2, between the two flags written at its sides.
  b.AddElement<uint64_t>(uint16_t(28 - shift), kGarbage, 0);
  b.AddElement<uint8_t>(uint16_t(30 - shift), 1, 0);  // managedisplays
  b.AddOffset(uint16_t(32 - shift), ldap);
  b.AddElement<uint8_t>(uint16_t(46 - shift), 1, 0);  // managesmtpservers
  const auto table = b.EndTable(start);
  return Copy(b.FinishBody(flatbuffers::Offset<Table>(table)));
}

// Reads the flags on both sides of the reserved slot and others further off. Getters that were off
// by one slot would return a wrong flag or take the garbage for a field. The flags expected to be
// false were never written.
template <typename Table>
void ExpectGroupFields(const Bytes& body) {
  const auto* group = ReadBody<Table>(body);
  // Verification has to succeed with the garbage in place; if the slot were checked as an offset,
  // the body would be rejected.
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name()->str(), "Operators");
  EXPECT_FALSE(group->manageeventactions());
  EXPECT_TRUE(group->managemedia());
  EXPECT_TRUE(group->managedisplays());
  EXPECT_EQ(group->ldapgroupname()->str(), "cn=operators");
  EXPECT_FALSE(group->managenodes());
  EXPECT_TRUE(group->managesmtpservers());
}

TEST(ReservedSlots, GroupLayoutsIgnoreTheirReservedSlot) {
  ExpectGroupFields<quarvex::Group>(GroupLayoutWithReservedSlot<quarvex::Group>(0));
  ExpectGroupFields<quarvex::GroupAdded>(GroupLayoutWithReservedSlot<quarvex::GroupAdded>(0));
  ExpectGroupFields<quarvex::GroupChanged>(GroupLayoutWithReservedSlot<quarvex::GroupChanged>(0));
  ExpectGroupFields<quarvex::ChangeGroupRequest>(GroupLayoutWithReservedSlot<quarvex::ChangeGroupRequest>(0));
  ExpectGroupFields<quarvex::AddGroupRequest>(GroupLayoutWithReservedSlot<quarvex::AddGroupRequest>(2));
  // Pins the constants themselves: the display flag is at 30 with a token in front and at 28
  // without one.
  EXPECT_EQ(quarvex::Group::VT_TOKEN, 4);
  EXPECT_EQ(quarvex::Group::VT_MANAGEDISPLAYS, 30);
  EXPECT_EQ(quarvex::AddGroupRequest::VT_MANAGEDISPLAYS, 28);
}

TEST(ReservedSlots, BuilderNeverWritesThem) {
  BodyBuilder b;
  // The flags are true so that both neighbours differ from their default and are written. An empty
  // slot 28 between 26 and 30 then shows that the builder skips it and does not close the gap.
  const auto body = b.FinishBody(quarvex::CreateGroup(b, 1, 0, true, true, true, 0, true, true, true, true, true,
                                                      true, true, 0, true, true, true, true, true, true, true));
  EXPECT_TRUE(Present(body, 26));
  EXPECT_FALSE(Present(body, 28));
  EXPECT_TRUE(Present(body, 30));
}

// The three optional structs carry "no value" by their absence; a present zero is a value.
TEST(OptionalStructs, ShellyOutputTemperatureAndOverride) {
  // Each pointer may be null, and a null struct pointer leaves its field out of the table.
  auto build = [](const quarvex::OptionalFloat* temperature, const quarvex::OptionalBool* override_value) {
    BodyBuilder b;
    return Copy(b.FinishBody(quarvex::CreateShellyDeviceOutputStateChanged(b, 81, -1, true, temperature,
                                                                          override_value)));
  };
  const Bytes absent = build(nullptr, nullptr);
  const auto* none = ReadBody<quarvex::ShellyDeviceOutputStateChanged>(absent);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->temperature(), nullptr);
  EXPECT_EQ(none->override(), nullptr);
  EXPECT_EQ(none->id(), -1);

  // Structs have no default to be compared with, so a zero inside one is still written. That is
  // what lets 0 degrees differ from no reading.
  const quarvex::OptionalFloat zero(0.0f);
  const quarvex::OptionalBool off(false);
  const Bytes present = build(&zero, &off);
  const auto* forced_off = ReadBody<quarvex::ShellyDeviceOutputStateChanged>(present);
  ASSERT_NE(forced_off, nullptr);
  ASSERT_NE(forced_off->temperature(), nullptr);
  EXPECT_EQ(forced_off->temperature()->value(), 0.0f);
  ASSERT_NE(forced_off->override(), nullptr);
  EXPECT_FALSE(forced_off->override()->value());

  // The nested element of a device reads the same way.
  BodyBuilder b;
  // One value present and one absent in the same element, so a mix-up of the two fields would
  // show.
  const auto output = quarvex::CreateShellyDeviceOutput(b, 0, false, &zero, nullptr);
  // The arguments are finished from the inside out: first the vector holding the one output, then
  // the device, then the event around it.
  const auto body = b.FinishBody(quarvex::CreateShellyDeviceAdded(
      b, quarvex::CreateShellyDevice(b, 81, 0, 0, 0, false, 0, b.CreateVector(&output, 1))));
  const auto* added = ReadBody<quarvex::ShellyDeviceAdded>(body);
  ASSERT_NE(added, nullptr);
  const auto* element = added->shellydevice()->outputs()->Get(0);
  ASSERT_NE(element->temperature(), nullptr);
  EXPECT_EQ(element->temperature()->value(), 0.0f);
  EXPECT_EQ(element->override(), nullptr);
}

TEST(OptionalStructs, ActiveJobAbsentIsNoJobNotJobZero) {
  BodyBuilder b;
  // Copied before Clear(), because the builder is used again for the second body.
  const Bytes absent = Copy(b.FinishBody(quarvex::CreateRecordingActiveJobChanged(b, 9, nullptr)));
  b.Clear();
  // Job 0 wrapped in a struct is a real value on the wire, while a plain integer field would drop
  // the zero as its default.
  const quarvex::OptionalUInt64 job_zero(0);
  const Bytes zero = Copy(b.FinishBody(quarvex::CreateRecordingActiveJobChanged(b, 9, &job_zero)));

  const auto* no_job = ReadBody<quarvex::RecordingActiveJobChanged>(absent);
  ASSERT_NE(no_job, nullptr);
  EXPECT_EQ(no_job->activejob(), nullptr);
  const auto* job = ReadBody<quarvex::RecordingActiveJobChanged>(zero);
  ASSERT_NE(job, nullptr);
  ASSERT_NE(job->activejob(), nullptr);
  EXPECT_EQ(job->activejob()->value(), 0u);
}

TEST(OptionalStructs, LocationAbsentIsNoPositionNotZeroZero) {
  BodyBuilder b;
  const Bytes absent = Copy(b.FinishBody(quarvex::CreateLocationChanged(b, 77, nullptr)));
  b.Clear();
  // Latitude 0, longitude 0 is a real place, so it must not be read as an unknown position.
  const quarvex::LatLong origin(0.0, 0.0);
  const Bytes at_origin = Copy(b.FinishBody(quarvex::CreateLocationChanged(b, 77, &origin)));

  EXPECT_EQ(ReadBody<quarvex::LocationChanged>(absent)->latlong(), nullptr);
  const auto* located = ReadBody<quarvex::LocationChanged>(at_origin);
  ASSERT_NE(located, nullptr);
  ASSERT_NE(located->latlong(), nullptr);
  EXPECT_EQ(located->latlong()->latitude(), 0.0);
  EXPECT_EQ(located->time(), 77u);
}

TEST(OptionalTables, EncoderConfigurationAbsentIsNotZeroSettings) {
  BodyBuilder b;
  // The arguments left off take their defaults, which for the two configurations means no table.
  const Bytes absent = Copy(b.FinishBody(quarvex::CreateMediaVideoEncoderChanged(b, 5)));
  b.Clear();
  // Created without arguments, these tables hold no fields but still exist. The parent stores an
  // offset to each, so the pointers come back non-null and the fields inside read 0.
  const auto h264 = quarvex::CreateH264Configuration(b);
  const auto mjpg = quarvex::CreateMJPGConfiguration(b);
  const Bytes zero = Copy(b.FinishBody(quarvex::CreateMediaVideoEncoderChanged(b, 5, 0, 0, 0, 0, 0, h264, mjpg)));

  const auto* none = ReadBody<quarvex::MediaVideoEncoderChanged>(absent);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->h264configuration(), nullptr);
  EXPECT_EQ(none->mjpgconfiguration(), nullptr);
  const auto* zeros = ReadBody<quarvex::MediaVideoEncoderChanged>(zero);
  ASSERT_NE(zeros, nullptr);
  ASSERT_NE(zeros->h264configuration(), nullptr);
  EXPECT_EQ(zeros->h264configuration()->h264govlength(), 0u);
  ASSERT_NE(zeros->mjpgconfiguration(), nullptr);
  EXPECT_EQ(zeros->mjpgconfiguration()->quality(), 0u);
}

}  // namespace
