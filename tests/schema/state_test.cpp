// The server state tables, which nest nearly every other domain of the schema.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "client/schema/body_builder.h"
#include "client/schema/state_generated.h"
#include "client/schema/verify.h"
#include "support/schema/sample_state.h"

namespace {

using namespace quarvex::schema::testing;
using quarvex::schema::BodyBuilder;
using quarvex::schema::ReadBody;
using quarvex::schema::VerifyBody;
using Bytes = std::vector<uint8_t>;

// The inline structs are copied whole into native records, so their sizes are wire facts.
static_assert(sizeof(quarvex::LatLong) == 16 && alignof(quarvex::LatLong) == 8);
// Three 32-bit numbers with no padding: 3 * 4 = 12 bytes, aligned as one of them.
static_assert(sizeof(quarvex::Version) == 12 && alignof(quarvex::Version) == 4);
// These wrappers are exactly as wide as the value they hold, which leaves no room for a presence
// flag. A missing value can therefore only show as a missing field, a null pointer from the
// accessor.
static_assert(sizeof(quarvex::OptionalUInt64) == 8);
static_assert(sizeof(quarvex::OptionalFloat) == 4);
static_assert(sizeof(quarvex::OptionalBool) == 1);
// Vectors store structs end to end, so this size is also the stride: another size would misplace
// each element after the first.
static_assert(sizeof(quarvex::Index) == 16);
static_assert(sizeof(quarvex::DataSnapshot) == 16 && alignof(quarvex::DataSnapshot) == 8);
static_assert(sizeof(quarvex::SubscribeResponseEntry56) == 16);

// No field is set, so the same bytes serve for any table without required fields, and its
// accessors fall back to the defaults.
const Bytes kEmptyTable = {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0};

// The result owns its bytes. The helpers below return it after their local builder is gone, when a
// span into that builder would dangle.
Bytes Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The schema's default for this field is 2, so a missing field and a stored zero mean different
// things. Code that takes absence for zero would get the state wrong.
TEST(SubscribeResponse, ApiStateAbsentReadsTwoAndPresentZeroReadsZero) {
  EXPECT_EQ(quarvex::SubscribeResponse::VT_APISTATE, 112);
  EXPECT_EQ(ReadBody<quarvex::SubscribeResponse>(kEmptyTable)->apistate(), 2);

  auto build = [](int8_t state) {
    BodyBuilder b;
    quarvex::SubscribeResponseBuilder response(b);
    response.add_apistate(state);
    return Copy(b.FinishBody(response.Finish()));
  };
  const Bytes with_two = build(2);
  // A value equal to the default is left out by the builder. The typed accessor returns 2 either
  // way, so the slot is looked up by its voffset in the untyped table to show that nothing was
  // stored.
  EXPECT_FALSE(flatbuffers::GetRoot<flatbuffers::Table>(with_two.data())->CheckField(112));
  EXPECT_EQ(ReadBody<quarvex::SubscribeResponse>(with_two)->apistate(), 2);
  const Bytes with_zero = build(0);
  // Zero differs from the default of 2, so it is written and takes up the slot.
  EXPECT_TRUE(flatbuffers::GetRoot<flatbuffers::Table>(with_zero.data())->CheckField(112));
  EXPECT_EQ(ReadBody<quarvex::SubscribeResponse>(with_zero)->apistate(), 0);
}

// A SubscribeResponse around its two reserved slots: fields 36, 40, 84 and 88, and, when
// `garbage`, 8-byte words in slots 38 and 86 that would be wild offsets if anyone read them.
Bytes AroundReservedSlots(bool garbage) {
  BodyBuilder b;
  // Strings, vectors and nested tables have to be finished before StartTable: FlatBuffers cannot
  // build one object inside another that is still open, so the table only receives their offsets.
  const auto message = b.CreateString("started");
  const auto line = quarvex::CreateLogMessage(b, 1, 2, message);
  const auto log = b.CreateVector(&line, 1);
  const auto maps = b.CreateVector<flatbuffers::Offset<quarvex::Map>>({});
  const auto text84 = b.CreateString("text84");
  const auto displays = b.CreateVector<flatbuffers::Offset<quarvex::Display>>({});
  const auto start = b.StartTable();
  b.AddOffset(36, log);
  // Both 32-bit halves are 0xFFFFFFF0, so a reader that took the slot for an offset would jump
  // almost 4 GiB ahead. The last argument is the default to compare with; the value differs from
  // it and is stored.
  if (garbage) b.AddElement<uint64_t>(38, 0xFFFFFFF0FFFFFFF0, 0);
  b.AddOffset(40, maps);
  b.AddOffset(84, text84);
  // Here each half is 0x7FFFFFF0, still positive as a signed number, so a check that only turned
  // down negative offsets would let it through.
  if (garbage) b.AddElement<uint64_t>(86, 0x7FFFFFF07FFFFFF0, 0);
  b.AddOffset(88, displays);
  return Copy(b.FinishBody(flatbuffers::Offset<quarvex::SubscribeResponse>(b.EndTable(start))));
}

TEST(SubscribeResponse, ReservedSlotsAreNeitherVerifiedNorRead) {
  const Bytes clean = AroundReservedSlots(false);
  const Bytes dirty = AroundReservedSlots(true);
  // Proves that the garbage reached the body. Were the two equal, the comparisons below would pass
  // without testing anything.
  ASSERT_NE(clean, dirty);
  const auto* with = ReadBody<quarvex::SubscribeResponse>(dirty);
  const auto* without = ReadBody<quarvex::SubscribeResponse>(clean);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(with->serverlogmessages()->Get(0)->message()->str(), "started");
  EXPECT_EQ(with->maps()->size(), 0u);
  EXPECT_EQ(with->text84()->str(), "text84");
  EXPECT_EQ(with->displays()->size(), 0u);
  // The walk visits more than the four fields read above, so garbage that leaked into its result
  // would make the two differ.
  EXPECT_EQ(WalkSubscribeResponse(*with), WalkSubscribeResponse(*without));
}

// Imitates a sender whose table stops at slot 36. A vtable may be shorter than the reader's
// schema, and the fields past its end must read as absent, not as whatever bytes follow it.
TEST(SubscribeResponse, VtableEndingAfterTheExpectedFieldsReadsTheRestAsAbsent) {
  BodyBuilder b;
  const auto name = b.CreateString("nvr");
  const auto text = b.CreateString("");
  const auto texts = b.CreateVector<flatbuffers::Offset<flatbuffers::String>>({});
  const quarvex::Version version(5, 2, 0);
  const auto start = b.StartTable();
  // Several slots may point at one object: slot 4 gets the name, while 6, 8 and 12 share the
  // single empty string.
  for (uint16_t voffset : {4, 6, 8, 12}) b.AddOffset(voffset, voffset == 4 ? name : text);
  b.AddStruct(16, &version);
  // Nine slots, 20 to 36 in steps of 2, share one vector. It has no elements, so its element type
  // does not matter to the fields that are lists of something else.
  for (uint16_t voffset = 20; voffset <= 36; voffset += 2) b.AddOffset(voffset, texts);  // every list empty
  const auto body = b.FinishBody(flatbuffers::Offset<quarvex::SubscribeResponse>(b.EndTable(start)));

  // The vtable holds exactly the slots 4 to 36.
  int32_t root = 0, soffset = 0;
  // Follows the raw bytes: the first word leads to the table, whose own first word is the signed
  // distance back to the vtable, hence the subtraction below. The vtable's first two bytes are its
  // size.
  std::memcpy(&root, body.data(), 4);
  std::memcpy(&soffset, body.data() + root, 4);
  uint16_t vtable_size = 0;
  std::memcpy(&vtable_size, body.data() + root - soffset, 2);
  // Two 16-bit header words and 17 slots, (36 - 4) / 2 + 1, make 38 bytes. The builder cuts the
  // vtable after the highest slot used, and the unused slots in between hold zero.
  ASSERT_EQ(vtable_size, 4 + 2 * 17);

  const auto* r = ReadBody<quarvex::SubscribeResponse>(body);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name()->str(), "nvr");
  EXPECT_EQ(r->version()->minor(), 2u);
  EXPECT_EQ(r->recordings()->size(), 0u);
  EXPECT_EQ(r->serverlogmessages()->size(), 0u);
  // The first field past the end: slot 40 is not below the vtable size of 38. Pointers from here
  // on read as null and scalars as their defaults, 2 for apistate and 0 for iostate.
  EXPECT_EQ(r->maps(), nullptr);
  EXPECT_EQ(r->latlong(), nullptr);
  EXPECT_EQ(r->mqtt(), nullptr);
  EXPECT_EQ(r->apistate(), 2);
  EXPECT_EQ(r->iostate(), 0);
  EXPECT_EQ(r->smtpservers(), nullptr);
}

// Both tables have fields of these names but at different voffsets, so code for one cannot borrow
// the numbers of the other.
TEST(GetStateResponse, LayoutsAndLocationSitAtTheirOwnVoffsets) {
  EXPECT_EQ(quarvex::GetStateResponse::VT_LAYOUTS, 44);
  EXPECT_EQ(quarvex::GetStateResponse::VT_LATLONG, 46);
  EXPECT_EQ(quarvex::SubscribeResponse::VT_LAYOUTS, 50);
  EXPECT_EQ(quarvex::SubscribeResponse::VT_LATLONG, 54);

  BodyBuilder b;
  // The layout and its vector are finished before the state builder opens its table. The position
  // is a struct, stored inline, so it needs no such step and is passed by address.
  const auto layout = quarvex::CreateLayout(b, 39, b.CreateString("Entrance"));
  const auto layouts = b.CreateVector(&layout, 1);
  const quarvex::LatLong position(48.85, 2.35);
  quarvex::GetStateResponseBuilder state(b);
  state.add_layouts(layouts);
  state.add_latlong(&position);
  const Bytes body = Copy(b.FinishBody(state.Finish()));
  const auto* r = ReadBody<quarvex::GetStateResponse>(body);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->layouts()->Get(0)->name()->str(), "Entrance");
  EXPECT_EQ(r->latlong()->longitude(), 2.35);
  // Read with the other table's layout, the same bytes hold neither.
  const auto* as_subscribe = ReadBody<quarvex::SubscribeResponse>(body);
  // The bytes do not name their table, and verification only tests that they are well formed for
  // the type asked for. A body read as the wrong type can therefore pass, and the caller has to
  // know which one it holds.
  ASSERT_NE(as_subscribe, nullptr);
  // The last slot used is 46, so the vtable is 48 bytes long and slots 50 and 54 lie beyond it.
  EXPECT_EQ(as_subscribe->layouts(), nullptr);
  EXPECT_EQ(as_subscribe->latlong(), nullptr);
}

// With nothing stored, scalars give 0 and a string gives null instead of an empty string, so
// callers must test the pointer before using it.
TEST(StateEvents, EmptyBodiesReadTheirDefaults) {
  const auto* entry = ReadBody<quarvex::Entry102Changed>(kEmptyTable);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind(), 0);
  EXPECT_EQ(entry->computecapabilitymajor(), 0);
  EXPECT_EQ(entry->computecapabilityminor(), 0);
  const auto* message = ReadBody<quarvex::GlobalMessage>(kEmptyTable);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->globalmessage(), nullptr);
}

// GoogleTest makes a new fixture for each test, so the sample is built and verified afresh each
// time. r_ is null when verification fails, which is why the tests that use it assert it first.
class SampleState : public ::testing::Test {
 protected:
  const Bytes body_ = BuildSampleSubscribeResponse();
  // Points into body_, so it must be declared after it: members are initialised in order of
  // declaration. body_ is const and cannot move its bytes later.
  const quarvex::SubscribeResponse* r_ = ReadBody<quarvex::SubscribeResponse>(body_);
};

TEST_F(SampleState, VerifiesAndReadsTheIdentity) {
  ASSERT_NE(r_, nullptr);
  EXPECT_EQ(r_->name()->str(), "Quarvex NVR");
  EXPECT_EQ(r_->architecture()->str(), "x86_64");
  EXPECT_EQ(r_->operatingsystem(), 3);
  EXPECT_EQ(r_->version()->major(), 5u);
  EXPECT_EQ(r_->version()->build(), 1234u);
  EXPECT_EQ(r_->identifier(), 0x0123456789abcdefu);
  EXPECT_EQ(r_->environmentvariables()->Get(0)->str(), "PATH=/usr/bin");
  // A stored zero, as absence would read 2. For iostate below it is the other way round: its
  // default is 0, so 1 proves that the field is there.
  EXPECT_EQ(r_->apistate(), 0);
  EXPECT_EQ(r_->apistatemessage()->str(), "API off");
  EXPECT_EQ(r_->latlong()->latitude(), 51.5);
  EXPECT_EQ(r_->value124(), 124u);
  EXPECT_EQ(r_->iostate(), 1);
  EXPECT_EQ(r_->telegrambottoken()->str(), "bot:token");
}

TEST_F(SampleState, EveryListHoldsItsOneElement) {
  ASSERT_NE(r_, nullptr);
  // Keeps a missing list apart from an empty one: null becomes nullopt and an empty list becomes
  // 0. Neither equals 1, and a missing list fails its own line instead of crashing the test.
  auto size_of = [](const auto* list) { return list ? std::optional<size_t>(list->size()) : std::nullopt; };
  const struct {
    const char* name;
    std::optional<size_t> size;
  } lists[] = {
      {"environmentvariables", size_of(r_->environmentvariables())}, {"texts22", size_of(r_->texts22())},
      {"onvifusers", size_of(r_->onvifusers())}, {"groups", size_of(r_->groups())}, {"users", size_of(r_->users())}, {"files", size_of(r_->files())},
      {"receivers", size_of(r_->receivers())}, {"recordings", size_of(r_->recordings())},
      {"serverlogmessages", size_of(r_->serverlogmessages())}, {"maps", size_of(r_->maps())}, {"mountpoints", size_of(r_->mountpoints())},
      {"layouts", size_of(r_->layouts())}, {"entries56", size_of(r_->entries56())},
      {"openstreetmapbaseuris", size_of(r_->openstreetmapbaseuris())}, {"plugins", size_of(r_->plugins())},
      {"diskstates", size_of(r_->diskstates())}, {"eventactions", size_of(r_->eventactions())},
      {"mediavideosources", size_of(r_->mediavideosources())}, {"mediaprofiles", size_of(r_->mediaprofiles())},
      {"numbers82", size_of(r_->numbers82())}, {"displays", size_of(r_->displays())}, {"numbers90", size_of(r_->numbers90())},
      {"numbers92", size_of(r_->numbers92())}, {"cudadevices", size_of(r_->cudadevices())}, {"entries102", size_of(r_->entries102())},
      {"bookmarks", size_of(r_->bookmarks())}, {"nodes", size_of(r_->nodes())}, {"clips", size_of(r_->clips())},
      {"entries130", size_of(r_->entries130())}, {"chips", size_of(r_->chips())}, {"entries140", size_of(r_->entries140())},
      {"shellydevices", size_of(r_->shellydevices())}, {"rtmpoutputs", size_of(r_->rtmpoutputs())},
      {"networkinterfaces", size_of(r_->networkinterfaces())}, {"schedules", size_of(r_->schedules())},
      {"smtpservers", size_of(r_->smtpservers())},
  };
  for (const auto& l : lists) {
    // EXPECT lets the loop go on after a failure, so one run names each list that is wrong.
    EXPECT_EQ(l.size, 1u) << l.name;
  }
}

TEST_F(SampleState, AccountsFilesAndReceivers) {
  ASSERT_NE(r_, nullptr);
  EXPECT_EQ(r_->onvifusers()->Get(0)->onvifuserlevel(), 2);
  // Get(0) is called without a size check. EveryListHoldsItsOneElement covers the lists at the top
  // level, while nested ones rely on how the sample is built.
  const auto* group = r_->groups()->Get(0);
  EXPECT_EQ(group->name()->str(), "Operators");
  EXPECT_TRUE(group->managedisplays());
  EXPECT_EQ(group->ldapgroupname()->str(), "cn=operators");
  EXPECT_TRUE(group->managesmtpservers());
  // A negative id shows that the elements are read as signed numbers.
  EXPECT_EQ(r_->users()->Get(0)->telegramids()->Get(0), -100123);
  EXPECT_EQ(r_->files()->Get(0)->chunksize(), 16777216u);
  EXPECT_EQ(r_->files()->Get(0)->monitorstate(), 2);
  const auto* receiver = r_->receivers()->Get(0);
  EXPECT_EQ(receiver->token(), kReceiverToken);
  EXPECT_EQ(receiver->parameters()->Get(0)->str(), "transport=tcp");
  EXPECT_EQ(receiver->state(), 3);
  EXPECT_EQ(r_->serverlogmessages()->Get(0)->severity(), 3);
  EXPECT_EQ(r_->mountpoints()->Get(0)->source()->str(), "/dev/sdb1");
  EXPECT_EQ(r_->entries56()->Get(0)->second(), 5656u);
}

TEST_F(SampleState, RecordingsWithJobsSourcesAndTracks) {
  ASSERT_NE(r_, nullptr);
  const auto* recording = r_->recordings()->Get(0);
  EXPECT_EQ(recording->token(), kRecordingToken);
  // Follows one chain through four nested lists, recordings, jobs, sources and tracks, so a wrong
  // voffset at any level breaks the last value.
  const auto* source_track = recording->jobs()->Get(0)->sources()->Get(0)->tracks()->Get(0);
  EXPECT_EQ(source_track->recordingtrackid(), kTrackId);
  EXPECT_EQ(recording->tracks()->Get(0)->indices()->Get(0)->first(), 100u);
  // The node's own recordings nest the same table.
  const auto* node = r_->nodes()->Get(0);
  EXPECT_EQ(node->state(), 2);
  EXPECT_EQ(node->recordings()->Get(0)->name()->str(), "Remote");
}

TEST_F(SampleState, LayoutsMapsAndDisplays) {
  ASSERT_NE(r_, nullptr);
  const auto* window = r_->layouts()->Get(0)->windows()->Get(0);
  // Window positions are signed: read as unsigned, -1920 would become a large positive number.
  EXPECT_EQ(window->screenx(), -1920);
  EXPECT_EQ(window->maps()->Get(0)->token(), 41u);
  EXPECT_EQ(window->recordings()->Get(0)->trackid(), kTrackId);
  EXPECT_EQ(r_->maps()->Get(0)->guiorder(), 2u);

  const auto* display = r_->displays()->Get(0);
  EXPECT_EQ(display->name()->str(), "Lobby screen");
  // Asserted because the next lines dereference it: a missing state should fail this test, not
  // crash the whole program.
  ASSERT_NE(display->state(), nullptr);
  EXPECT_EQ(display->state()->state(), 1);  // Connected
  const auto* layout = display->state()->layouts()->Get(0);
  EXPECT_EQ(layout->width(), 1920);
  const auto* pane = layout->panes()->Get(0);
  EXPECT_EQ(pane->height(), 540);
  EXPECT_EQ(pane->statemessage()->str(), "playing");
  EXPECT_EQ(pane->recordingtrackid(), kTrackId);
}

TEST_F(SampleState, MediaSourcesWithTheirOptions) {
  ASSERT_NE(r_, nullptr);
  const auto* source = r_->mediavideosources()->Get(0);
  EXPECT_EQ(source->path()->str(), "/dev/video0");
  const auto* resolution = source->formats()->Get(0)->resolutions()->Get(0);
  EXPECT_EQ(resolution->dimensions()->height(), 1080u);
  EXPECT_EQ(resolution->bitrate(), 4096u);
  const auto* limits = source->limits();
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->h264options()->codingmode(), 1);
  // The second element, so the width of an element counts too; the first would read correctly at
  // any stride.
  EXPECT_EQ(limits->h264options()->levels()->Get(1), 31);
  EXPECT_EQ(limits->mjpgquality()->value(), 80u);
  // options2 and options3, like range2 and range3, are neighbours of similar shape. Their values
  // differ, so most mix-ups between them show.
  EXPECT_EQ(limits->options2()->profile(), 5);
  EXPECT_EQ(limits->range2()->max(), 200u);
  EXPECT_EQ(limits->options3()->level(), 9);
  EXPECT_EQ(limits->range3()->min(), 3u);
  const auto* encoder = source->encoders()->Get(0);
  EXPECT_EQ(encoder->h264configuration()->h264govlength(), 50u);
  EXPECT_EQ(encoder->mjpgconfiguration()->quality(), 80u);
  const auto* profile = r_->mediaprofiles()->Get(0);
  EXPECT_EQ(profile->token()->str(), "profile_1");
  // The profile names its encoder by token instead of nesting it. Both sides are read from the
  // body, so this tests that the reference matches.
  EXPECT_EQ(profile->mediavideoencodertoken(), encoder->token());
}

TEST_F(SampleState, EventActionsAndTheirItems) {
  ASSERT_NE(r_, nullptr);
  const auto* action = r_->eventactions()->Get(0);
  EXPECT_FALSE(action->enabled());
  const auto* input = action->eventactioninputs()->Get(0);
  EXPECT_EQ(input->type(), 3);
  EXPECT_EQ(input->recordingtracks()->Get(0)->parameters()->str(), "motion");
  EXPECT_EQ(input->ioinputs()->Get(0)->line(), 1u);
  // The schedule and the Shelly input refer to their targets by different tokens, 71 and 81, so
  // swapping the two lists would be noticed.
  EXPECT_EQ(input->schedules()->Get(0)->scheduletoken(), 71u);
  EXPECT_EQ(input->shellyinputs()->Get(0)->shellydevicetoken(), 81u);
  const auto* output = action->eventactionoutputs()->Get(0);
  EXPECT_EQ(output->recordingtrackids()->Get(0), kTrackId);
  EXPECT_EQ(output->smtpservers()->Get(0)->parameters()->str(), "alarm@example.org");
}

TEST_F(SampleState, SettingsDevicesAndServices) {
  ASSERT_NE(r_, nullptr);
  EXPECT_EQ(r_->mqtt()->port(), 1883);
  // 636, like the other ports tested here, does not fit in one byte, so a field read too narrowly
  // would fail.
  EXPECT_EQ(r_->ldap()->port(), 636);
  EXPECT_EQ(r_->ldap()->userobjectclass()->str(), "person");
  const auto* chip = r_->chips()->Get(0);
  EXPECT_EQ(chip->lines()->Get(0)->name()->str(), "door");
  EXPECT_TRUE(chip->inputs()->Get(0)->value());
  EXPECT_TRUE(chip->outputs()->Get(0)->defaultvalue());
  const auto* output = r_->shellydevices()->Get(0)->outputs()->Get(0);
  // Compared exactly, without a tolerance: 41.5 has an exact binary form, so storing it as a float
  // loses nothing.
  EXPECT_EQ(output->temperature()->value(), 41.5f);
  EXPECT_TRUE(output->override()->value());
  EXPECT_EQ(r_->rtmpoutputs()->Get(0)->state(), 1);
  const auto* nic = r_->networkinterfaces()->Get(0);
  EXPECT_EQ(nic->ipv6address()->prefixlength(), 64u);
  EXPECT_EQ(nic->addresses()->Get(0)->address()->str(), "10.0.0.2");
  EXPECT_EQ(r_->schedules()->Get(0)->schedule()->Get(1), 1);
  EXPECT_EQ(r_->smtpservers()->Get(0)->port(), 587);
  // 6 * 2^30 is 6442450944, more than 32 bits can hold, so a size cut to 32 bits would fail here.
  EXPECT_EQ(r_->cudadevices()->Get(0)->totalmemory(), 6ull << 30);
  EXPECT_EQ(r_->entries130()->Get(0)->value22(), 7.0f);
  EXPECT_EQ(r_->entries140()->Get(0)->path()->str(), "/var/log/quarvex");
  EXPECT_EQ(r_->bookmarks()->Get(0)->message()->str(), "Van at gate");
  EXPECT_EQ(r_->clips()->Get(0)->size(), 4096u);
  EXPECT_EQ(r_->plugins()->Get(0)->statemessage()->str(), "Running");
  EXPECT_EQ(r_->diskstates()->Get(0)->smartstatus(), 1);
}

// Whatever a damaged body holds, it either fails verification or reads within its bytes:
// each variant lives in a heap block of its exact size, so a read past it is caught.
void VerifyAndWalk(const Bytes& bytes) {
  auto copy = std::make_unique<uint8_t[]>(bytes.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes. The empty body still goes on to ReadBody.
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  const std::span<const uint8_t> body(copy.get(), bytes.size());
  // The walk's result is dropped because a damaged body has no right answer. What counts is that
  // the reads finish without a memory error.
  if (const auto* r = ReadBody<quarvex::SubscribeResponse>(body)) WalkSubscribeResponse(*r);
}

TEST_F(SampleState, DamagedCopiesFailOrReadInBounds) {
  // Cuts the body at each length from 0 up to one byte short of the whole, so each field in turn
  // is the one that runs past the end.
  for (size_t n = 0; n < body_.size(); ++n) VerifyAndWalk(Bytes(body_.begin(), body_.begin() + n));
  for (size_t i = 0; i < body_.size(); ++i) {
    // The fixed values turn offsets and lengths into zero or far too large numbers. Flipping 0x04
    // makes a subtler error: a low offset byte of 0x08 becomes 0x0C, still aligned and probably
    // inside the body, but pointing at the wrong data.
    for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF), uint8_t(body_[i] ^ 0x04)}) {
      // A fresh copy for each variant, so that just one byte differs from the sample and damage
      // does not add up. The work grows with the square of the body's size, which is a reason to
      // keep the sample small.
      Bytes damaged = body_;
      damaged[i] = value;
      VerifyAndWalk(damaged);
    }
  }
}

}  // namespace
