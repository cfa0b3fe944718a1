/*
 * Builds plain records, packs them into a FlatBuffers buffer and reads the result back through the
 * generated accessors. The usual path is record, Pack function, FinishList, table pointer; a test
 * then compares single values and, with PresentFields, the exact set of slots a table holds. Slots
 * are vtable offsets: the first field is 4, the second 6, and so on. A scalar equal to its table
 * default takes no slot, while a written string, list or table takes one even when it is empty, so
 * the slot lists show what a reader can follow without a null test.
 */
#include "client/nested_writers.h"

#include <cstring>

#include <gtest/gtest.h>

#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/tracks_generated.h"
#include "tests/client/table_fields.h"

namespace quarvex {
namespace {

using quarvex::testing::FinishList;
using quarvex::testing::PresentFields;
using Fields = std::vector<uint16_t>;

// Copies the texts out of the buffer so that a whole list can be compared in one expectation. The
// pointer is dereferenced unchecked, so the field has to be present; an empty list gives an empty
// vector.
std::vector<std::string> Strings(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* strings) {
  std::vector<std::string> result;
  for (const flatbuffers::String* text : *strings) result.push_back(text->str());
  return result;
}

// T is deduced from the accessor, so the expected vector needs the same element type: uint64_t for
// recordingtokens, uint32_t for recordingtrackids. As with Strings, an absent list would be a null
// dereference.
template <typename T>
std::vector<T> Numbers(const flatbuffers::Vector<T>* numbers) {
  return std::vector<T>(numbers->begin(), numbers->end());
}

// Gives a record that adds no slots of its own beyond strings and lists. The assignments undo the
// record's defaults, which would otherwise put slots 4, 34, 42 and 46 into the expected lists;
// compare the two lists in the first two tests.
RECORDING BareRecording() {
  RECORDING recording;
  recording.token = 0;
  recording.latitude = boost::none;
  recording.longitude = boost::none;
  recording.floats = {};
  return recording;
}

// Eight slots remain for a record without data. Empty strings and lists are stored as objects of
// length 0, so they keep their slots while zero numbers and false flags vanish, and jobs()->size()
// works without a null test.
TEST(PackRecordings, BareRecordingWritesItsStringsAndTwoEmptyLists) {
  flatbuffers::FlatBufferBuilder builder;
  // The inner call runs first and puts the whole list into the builder; FinishList then closes the
  // buffer around the offset it is given. An offset has a meaning only in the builder that made
  // it, so both calls get the same one.
  const auto* recordings = FinishList(builder, PackRecordings({BareRecording()}, builder));
  ASSERT_NE(recordings, nullptr);
  const Recording* recording = recordings->Get(0);
  EXPECT_EQ(PresentFields(recording), (Fields{6, 8, 10, 12, 14, 16, 20, 22}));
  EXPECT_EQ(recording->jobs()->size(), 0u);
  EXPECT_EQ(recording->tracks()->size(), 0u);
}

// One list carries three states of the optionals: half a position, a full one, and the record's
// own defaults. The output keeps the input order, so Get(0), Get(1) and Get(2) below are half,
// full and defaults.
TEST(PackRecordings, PositionNeedsBothHalvesAndTheOptionalsTheirValues) {
  RECORDING half = BareRecording();
  // 51.5 and the later -0.25 are exact binary fractions, so plain equality on doubles is enough
  // after the round trip.
  half.latitude = 51.5;
  RECORDING full = BareRecording();
  full.latitude = 51.5;
  full.longitude = -0.25;
  full.activejob = 0;  // a present zero is a value
  RECORDING defaults;  // the record's own defaults: token all ones, position (0, 0), floats 10 and 90
  defaults.valuemap[1] = RECORDINGVALUE{1, 2.0f, 3.0f};
  defaults.optional1 = 4.0f;
  flatbuffers::FlatBufferBuilder builder;
  const auto* recordings = FinishList(builder, PackRecordings({half, full, defaults}, builder));
  ASSERT_NE(recordings, nullptr);
  ASSERT_EQ(recordings->size(), 3u);
  // A latitude alone gives no position. Filling the missing longitude with 0 would produce a point
  // that a reader could not tell from a real one.
  EXPECT_EQ(recordings->Get(0)->latlong(), nullptr);

  const Recording* written = recordings->Get(1);
  ASSERT_NE(written->latlong(), nullptr);
  EXPECT_EQ(written->latlong()->latitude(), 51.5);
  EXPECT_EQ(written->latlong()->longitude(), -0.25);
  // The number sits in a small table of its own, so the pointer separates "absent" from "present
  // and 0". A plain scalar field could not do that: a 0 would be dropped as the default and read
  // back the same in both cases.
  ASSERT_NE(written->activejob(), nullptr);
  EXPECT_EQ(written->activejob()->value(), 0u);

  const Recording* own = recordings->Get(2);
  EXPECT_EQ(own->token(), UINT64_MAX);
  // (0, 0) counts as a position because both optionals hold a value; whether the value is zero
  // plays no part.
  EXPECT_NE(own->latlong(), nullptr);
  // Of the six floats just the second and the fourth differ from 0 by default, so they add two
  // slots and the other four add none.
  EXPECT_EQ(own->option4(), 10.0f);
  EXPECT_EQ(own->option6(), 90.0f);
  // Nothing of valuemap or the two optionals reaches the table, and nodetoken is never written.
  EXPECT_EQ(PresentFields(own), (Fields{4, 6, 8, 10, 12, 14, 16, 20, 22, 34, 42, 46}));
}

// Several values change their name on the way: value is read as option1, flag as option2, and the
// six floats as option3 to option8. The floats count from 1 to 6 so that a swapped pair would
// show; the flags are all true and prove merely that they arrive.
TEST(PackRecordings, ScalarsGoToTheirFields) {
  RECORDING recording = BareRecording();
  recording.token = 7;
  recording.sourceid = "src";
  recording.content = "cnt";
  recording.retentiontime = 3600;
  recording.value = 9;
  recording.adaptivestreaming = true;
  recording.relativelocation = true;
  recording.orientation = -90.0;
  recording.type = RecordingType{3};
  recording.flag = true;
  recording.floats = {1, 2, 3, 4, 5, 6};
  flatbuffers::FlatBufferBuilder builder;
  const auto* recordings = FinishList(builder, PackRecordings({recording}, builder));
  ASSERT_NE(recordings, nullptr);
  const Recording* written = recordings->Get(0);
  EXPECT_EQ(written->token(), 7u);
  EXPECT_EQ(written->sourceid()->str(), "src");
  EXPECT_EQ(written->content()->str(), "cnt");
  EXPECT_EQ(written->retentiontime(), 3600u);
  EXPECT_EQ(written->option1(), 9u);
  EXPECT_TRUE(written->adaptivestreaming());
  EXPECT_TRUE(written->relativelocation());
  EXPECT_EQ(written->orientation(), -90.0);
  // The enum is stored by its number, so the accessor is compared with a plain 3.
  EXPECT_EQ(written->type(), 3);
  EXPECT_TRUE(written->option2());
  const std::vector<float> floats{written->option3(), written->option4(), written->option5(),
                                  written->option6(), written->option7(), written->option8()};
  EXPECT_EQ(floats, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // An absent scalar reads as its default. This line alone cannot tell a missing slot from a
  // stored 0; the slot list in the previous test does that.
  EXPECT_EQ(written->nodetoken(), 0u);
}

// Three levels are nested, and at each one a filled element is followed by a default one. The
// filled element shows where the values go, the default one which slots are written whatever the
// record holds.
TEST(PackRecordings, JobsSourcesAndSourceTracks) {
  // The largest 32-bit track id goes into a 64-bit field. It has to come back as 4294967295; going
  // through a signed 32-bit type would turn it into -1 and then into 18446744073709551615.
  const RECORDINGJOBSOURCETRACK track{5, 0xFFFFFFFFu, {"p1", "p2"}, RecordingJobState{2}, "err", {}};
  const RECORDINGJOBSOURCE source{31, 4, 32, {track, RECORDINGJOBSOURCETRACK{}}};
  const RECORDINGJOB job{41, "job", true, 3, {source, RECORDINGJOBSOURCE{}}};
  RECORDING recording = BareRecording();
  recording.jobs = {job, RECORDINGJOB{}};
  flatbuffers::FlatBufferBuilder builder;
  const auto* recordings = FinishList(builder, PackRecordings({recording}, builder));
  ASSERT_NE(recordings, nullptr);
  const auto* jobs = recordings->Get(0)->jobs();
  ASSERT_EQ(jobs->size(), 2u);
  const RecordingJob* written = jobs->Get(0);
  EXPECT_EQ(written->token(), 41u);
  EXPECT_EQ(written->name()->str(), "job");
  EXPECT_TRUE(written->enabled());
  EXPECT_EQ(written->priority(), 3u);
  EXPECT_EQ(PresentFields(written), (Fields{4, 6, 8, 10, 12})) << "the job state is never written";
  // The default job keeps its empty name and its empty source list. Token 0, enabled false and
  // priority 0 equal the table defaults and leave no slot.
  EXPECT_EQ(PresentFields(jobs->Get(1)), (Fields{6, 12}));

  ASSERT_EQ(written->sources()->size(), 2u);
  const RecordingJobSource* writtensource = written->sources()->Get(0);
  EXPECT_EQ(writtensource->token(), 31u);
  EXPECT_EQ(writtensource->option1(), 4u);
  EXPECT_EQ(writtensource->receivertoken(), 32u);
  // For a default source the empty track list is the one thing left.
  EXPECT_EQ(PresentFields(written->sources()->Get(1)), (Fields{10}));

  ASSERT_EQ(writtensource->tracks()->size(), 2u);
  const RecordingJobSourceTrack* writtentrack = writtensource->tracks()->Get(0);
  EXPECT_EQ(writtentrack->token(), 5u);
  EXPECT_EQ(writtentrack->recordingtrackid(), 0xFFFFFFFFull) << "widened without sign extension";
  EXPECT_EQ(Strings(writtentrack->parameters()), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(writtentrack->state(), 2);
  EXPECT_EQ(writtentrack->error()->str(), "err");
  EXPECT_EQ(writtentrack->activeparameters()->size(), 0u);
  // Two empty lists and the empty error text remain of a default track; token, track id and state
  // are 0 and drop out.
  EXPECT_EQ(PresentFields(writtensource->tracks()->Get(1)), (Fields{8, 12, 14}));
}

// A full track is followed by an empty one. The full one pins the position of its values, the
// empty one shows how the writer treats a track that has no files, indices or totals.
TEST(PackRecordings, TracksWithTheirTotalsIndicesAndCodecIndices) {
  RECORDINGTRACK track;
  track.id = 2;
  track.token = "t";
  track.tracktype = TrackType::Audio;
  track.description = "mic";
  track.fixedfiles = true;
  track.encrypt = true;
  track.flushfrequency = 30;
  track.recordonevent = true;
  track.preeventtimerecordonevent = 5;
  track.posteventtimerecordonevent = 6;
  track.files = {8, 9};
  INDEX index;
  // Sixteen different bytes, 0 to 15, so that a reversed or shifted copy fails the memcmp further
  // down. Equal bytes would hide both.
  for (uint8_t i = 0; i < 16; ++i) index.bytes[i] = i;
  track.indices = {index};
  track.codecindices = {CODECINDEX{1, Codec{2}, "sps", 3}};
  // Two different pairs are needed here. With a single pair its first and last element would be
  // the same, and the snapshot checks could not show which one was repeated.
  track.totaltrackdata = {{1, 2}, {5, 6}};
  RECORDINGTRACK empty;
  // Sets the id to the table's default, which keeps slot 4 out of the list expected for the empty
  // track.
  empty.id = 0;
  RECORDING recording = BareRecording();
  recording.tracks = {track, empty};
  flatbuffers::FlatBufferBuilder builder;
  const auto* recordings = FinishList(builder, PackRecordings({recording}, builder));
  ASSERT_NE(recordings, nullptr);
  const auto* tracks = recordings->Get(0)->tracks();
  ASSERT_EQ(tracks->size(), 2u);
  const RecordingTrack* written = tracks->Get(0);
  EXPECT_EQ(written->id(), 2u);
  EXPECT_EQ(written->token()->str(), "t");
  EXPECT_EQ(written->tracktype(), 1);
  EXPECT_EQ(written->description()->str(), "mic");
  EXPECT_TRUE(written->fixedfiles());
  // Not set in the record. The accessor gives false for the missing field, and the slot list at
  // the end has a gap at 14, between fixedfiles and encrypt.
  EXPECT_FALSE(written->digitalsigning());
  EXPECT_TRUE(written->encrypt());
  EXPECT_EQ(written->flushfrequency(), 30u);
  EXPECT_EQ(Numbers(written->files()), (std::vector<uint64_t>{8, 9}));
  ASSERT_EQ(written->indices()->size(), 1u);
  // Elements of a struct vector lie inline in the buffer, so Get gives a pointer straight to the
  // 16 bytes and no accessor can convert them on the way.
  EXPECT_EQ(std::memcmp(written->indices()->Get(0), index.bytes.data(), 16), 0) << "index bytes copied as stored";
  ASSERT_EQ(written->codecindices()->size(), 1u);
  EXPECT_EQ(written->codecindices()->Get(0)->parameters()->str(), "sps");
  EXPECT_EQ(written->codecindices()->Get(0)->codec(), 2);
  EXPECT_EQ(written->codecindices()->Get(0)->timestamp(), 3u);
  // 26 and 28 repeat the last pair; 30 holds all pairs.
  EXPECT_EQ(written->snapshotfirst(), 5u);
  EXPECT_EQ(written->snapshotsecond(), 6u);
  ASSERT_EQ(written->totaltrackdata()->size(), 2u);
  EXPECT_EQ(written->totaltrackdata()->Get(0)->first(), 1u);
  EXPECT_EQ(written->totaltrackdata()->Get(0)->second(), 2u);
  EXPECT_EQ(written->totaltrackdata()->Get(1)->first(), 5u);
  EXPECT_TRUE(written->recordonevent());
  EXPECT_EQ(written->preeventtimerecordonevent(), 5u);
  EXPECT_EQ(written->posteventtimerecordonevent(), 6u);
  EXPECT_EQ(PresentFields(written),
            (Fields{4, 6, 8, 10, 12, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36})) << "nodetoken never written";

  // An empty totals list has no last pair to repeat, so the writer has to check for that before it
  // takes one. The list itself is still written, as slot 30.
  EXPECT_EQ(PresentFields(tracks->Get(1)), (Fields{6, 10, 20, 22, 24, 30})) << "empty totals give neither 26 nor 28";
}

// Here the table's default is true, so the usual picture is reversed. The first action stores
// nothing for enabled and still reads true; the second has to store its false and gains slot 12.
// Its token 0 in turn costs it slot 4.
TEST(PackEventActions, EnabledIsTheTablesDefault) {
  flatbuffers::FlatBufferBuilder builder;
  const auto* actions = FinishList(
      builder, PackEventActions({EVENTACTION{1, "on", {}, {}, true}, EVENTACTION{0, "", {}, {}, false}}, builder));
  ASSERT_NE(actions, nullptr);
  ASSERT_EQ(actions->size(), 2u);
  EXPECT_EQ(PresentFields(actions->Get(0)), (Fields{4, 6, 8, 10}));
  EXPECT_TRUE(actions->Get(0)->enabled());
  EXPECT_EQ(PresentFields(actions->Get(1)), (Fields{6, 8, 10, 12}));
  EXPECT_FALSE(actions->Get(1)->enabled());
}

// The numbering of the record's lists is not the order of the table's slots: list2 comes before
// list1. Tokens and texts differ from list to list, so an entry that lands in the wrong list is
// noticed.
TEST(PackEventActions, InputListsGoToTheirSlots) {
  EVENTACTIONINPUT input;
  input.type = EventActionInputType{4};
  input.text = "in";
  input.list1 = {EVENTACTIONINPUTENTRY3{11, "l1"}};
  // The record's number is signed and the table's is unsigned 32 bits, so -1 reads back as
  // 0xFFFFFFFF. The entry's members also change order: the 7 that comes first here is the last
  // field of the table.
  input.list2 = {EVENTACTIONINPUTENTRY1{7, 3, "a"}, EVENTACTIONINPUTENTRY1{8, -1, "b"}};
  input.list3 = {EVENTACTIONINPUTENTRY2{"chip", 2, "p3"}};
  input.list4 = {EVENTACTIONINPUTENTRY4{14, "l4"}};
  input.list5 = {EVENTACTIONINPUTENTRY4{15, "l5"}};
  input.list6 = {EVENTACTIONINPUTENTRY5{16, -6, "l6"}};
  const EVENTACTION action{1, "rule", {input, EVENTACTIONINPUT{}}, {}, true};
  flatbuffers::FlatBufferBuilder builder;
  const auto* actions = FinishList(builder, PackEventActions({action}, builder));
  ASSERT_NE(actions, nullptr);
  const auto* inputs = actions->Get(0)->eventactioninputs();
  ASSERT_EQ(inputs->size(), 2u);
  const EventActionInput* written = inputs->Get(0);
  EXPECT_EQ(written->type(), 4);
  EXPECT_EQ(written->parameters()->str(), "in");
  // list2 at 6: value at 4, text at 6, token at 8.
  ASSERT_EQ(written->recordingtracks()->size(), 2u);
  EXPECT_EQ(written->recordingtracks()->Get(0)->recordingtrackid(), 3u);
  EXPECT_EQ(written->recordingtracks()->Get(0)->parameters()->str(), "a");
  EXPECT_EQ(written->recordingtracks()->Get(0)->nodetoken(), 7u);
  EXPECT_EQ(written->recordingtracks()->Get(1)->recordingtrackid(), 0xFFFFFFFFu);
  EXPECT_EQ(written->recordings()->Get(0)->recordingtoken(), 11u);  // list1 at 8
  EXPECT_EQ(written->recordings()->Get(0)->parameters()->str(), "l1");
  EXPECT_EQ(written->ioinputs()->Get(0)->chipname()->str(), "chip");  // list3 at 12
  EXPECT_EQ(written->ioinputs()->Get(0)->line(), 2u);
  EXPECT_EQ(written->ioinputs()->Get(0)->parameters()->str(), "p3");
  EXPECT_EQ(written->nodes()->Get(0)->nodetoken(), 14u);  // list4 at 14
  EXPECT_EQ(written->nodes()->Get(0)->parameters()->str(), "l4");
  EXPECT_EQ(written->schedules()->Get(0)->scheduletoken(), 15u);  // list5 at 16
  EXPECT_EQ(written->schedules()->Get(0)->parameters()->str(), "l5");
  EXPECT_EQ(written->shellyinputs()->Get(0)->shellydevicetoken(), 16u);  // list6 at 18
  // This number stays signed on both sides, unlike the one in list2, so -6 comes back as -6.
  EXPECT_EQ(written->shellyinputs()->Get(0)->input(), -6);
  EXPECT_EQ(written->shellyinputs()->Get(0)->parameters()->str(), "l6");
  // Seven slots for a default input: the six empty lists and the empty text at 10.
  EXPECT_EQ(PresentFields(inputs->Get(1)), (Fields{6, 8, 10, 12, 14, 16, 18})) << "type 0 is left out";
}

// The names of the number lists do not line up with their order: tokens2 {3} ends up in
// recordingtokens and values {4} in recordingtrackids. The contents differ so that an exchange is
// caught, and the element widths differ too, 64 bits for the tokens and 32 for the track ids.
TEST(PackEventActions, OutputTokensAndValuesSwapPlaces) {
  EVENTACTIONOUTPUT output;
  output.type = 2;
  output.text = "out";
  output.tokens1 = {1, 2};
  output.tokens2 = {3};
  output.values = {4};
  output.list1 = {EVENTACTIONOUTPUTENTRY1{"chip", 5, "p"}};
  output.list2 = {EVENTACTIONOUTPUTENTRY2{6, -7, "sh"}};
  output.list3 = {EVENTACTIONOUTPUTENTRY3{8, "mail"}, EVENTACTIONOUTPUTENTRY3{9, ""}};
  const EVENTACTION action{1, "rule", {}, {output, EVENTACTIONOUTPUT{}}, false};
  flatbuffers::FlatBufferBuilder builder;
  const auto* actions = FinishList(builder, PackEventActions({action}, builder));
  ASSERT_NE(actions, nullptr);
  const auto* outputs = actions->Get(0)->eventactionoutputs();
  ASSERT_EQ(outputs->size(), 2u);
  const EventActionOutput* written = outputs->Get(0);
  EXPECT_EQ(written->type(), 2u);
  EXPECT_EQ(written->parameters()->str(), "out");
  EXPECT_EQ(Numbers(written->usertokens()), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(Numbers(written->recordingtrackids()), (std::vector<uint32_t>{4}));
  EXPECT_EQ(Numbers(written->recordingtokens()), (std::vector<uint64_t>{3}));
  EXPECT_EQ(written->iooutputs()->Get(0)->chipname()->str(), "chip");
  EXPECT_EQ(written->iooutputs()->Get(0)->line(), 5u);
  EXPECT_EQ(written->iooutputs()->Get(0)->parameters()->str(), "p");
  EXPECT_EQ(written->shellyoutputs()->Get(0)->shellydevicetoken(), 6u);
  EXPECT_EQ(written->shellyoutputs()->Get(0)->output(), -7);
  ASSERT_EQ(written->smtpservers()->size(), 2u);
  EXPECT_EQ(written->smtpservers()->Get(1)->smtpservertoken(), 9u);
  // The empty text, three number lists and three entry lists make seven slots; type 0 is left out.
  EXPECT_EQ(PresentFields(outputs->Get(1)), (Fields{6, 8, 10, 12, 14, 16, 18}));
}

// The limits table is written even when no option set is filled. A reader can follow limits()
// directly and then has to test the single option sets, which are absent here.
TEST(PackMediaVideoSources, EmptyOptionSetsGiveAnOptionsTableWithoutFields) {
  MEDIAVIDEOSOURCE source;
  source.token = 3;
  flatbuffers::FlatBufferBuilder builder;
  const auto* sources = FinishList(builder, PackMediaVideoSources({source}, builder));
  ASSERT_NE(sources, nullptr);
  const MediaVideoSource* written = sources->Get(0);
  EXPECT_EQ(PresentFields(written), (Fields{4, 8, 10, 12, 14}));
  EXPECT_EQ(PresentFields(written->limits()), Fields{});
}

TEST(PackMediaVideoSources, EncodingsOptionsAndEncoders) {
  MEDIAVIDEOSOURCE source;
  source.value = 2;
  source.text = "video0";
  source.mediaencodings = {MEDIAMODES{"H264", {MEDIAMODE{MEDIAPAIR{1920, 1080}, 1, 2, 3, 4, 5, 6}}}};
  // Two values test the edges of their types. 200 does not fit a signed byte, and -1 goes into an
  // unsigned 32-bit maximum, where it reads as 0xFFFFFFFF.
  source.options.options1 = MEDIACODECOPTIONS{1, {0, 1, 200}, 2, {}, 3, {9}, 10, -1, 12};
  source.options.range2 = MEDIARANGE{1, 100, 50};
  // The two encoders fill one optional configuration each and leave the other empty, so both
  // directions of "present here, null there" are covered.
  MEDIAVIDEOENCODER encoder{7, "enc", 640, 480, 25, 2000, H264CONFIGURATION{1, 2, 3, 30}, boost::none};
  MEDIAVIDEOENCODER mjpg{8, "mj", 0, 0, 0, 0, boost::none, MJPGCONFIGURATION{70}};
  source.mediavideoencoders = {encoder, mjpg};
  flatbuffers::FlatBufferBuilder builder;
  const auto* sources = FinishList(builder, PackMediaVideoSources({source}, builder));
  ASSERT_NE(sources, nullptr);
  const MediaVideoSource* written = sources->Get(0);
  EXPECT_EQ(written->type(), 2u);
  EXPECT_EQ(written->path()->str(), "video0");
  const MediaEncoding* encoding = written->formats()->Get(0);
  EXPECT_EQ(encoding->encoding()->str(), "H264");
  const MediaResolution* resolution = encoding->resolutions()->Get(0);
  EXPECT_EQ(resolution->dimensions()->width(), 1920u);
  EXPECT_EQ(resolution->dimensions()->height(), 1080u);
  EXPECT_EQ(resolution->minframerate(), 1u);
  EXPECT_EQ(resolution->bitrate(), 6u);

  const MediaVideoSourceOptions* options = written->limits();
  // Two option sets were filled, options1 and range2, and two slots appear. The remaining sets are
  // not written as empty tables.
  EXPECT_EQ(PresentFields(options), (Fields{4, 10}));
  const H264Options* h264 = options->h264options();
  EXPECT_EQ(h264->codingmode(), 1);
  EXPECT_EQ(h264->codingmodes()->size(), 3u);
  // The cast makes the comparison independent of the sign of the element type: read as a signed
  // byte, the same bits would be -56.
  EXPECT_EQ(static_cast<uint8_t>(h264->codingmodes()->Get(2)), 200u) << "list bytes copied unchanged";
  EXPECT_EQ(h264->profiles()->size(), 0u);
  // With the codec options present, its nine members all take a slot, including the empty profiles
  // list.
  EXPECT_EQ(PresentFields(h264), (Fields{4, 6, 8, 10, 12, 14, 16, 18, 20}));
  EXPECT_EQ(h264->govlengthmax(), 0xFFFFFFFFu);
  EXPECT_EQ(options->range2()->max(), 100u);
  EXPECT_EQ(options->range2()->value(), 50u);

  ASSERT_EQ(written->encoders()->size(), 2u);
  const MediaVideoEncoder* h264encoder = written->encoders()->Get(0);
  EXPECT_EQ(h264encoder->encodingname()->str(), "enc");
  EXPECT_EQ(h264encoder->width(), 640u);
  EXPECT_EQ(h264encoder->h264configuration()->h264level(), 3);
  EXPECT_EQ(h264encoder->h264configuration()->h264govlength(), 30u);
  EXPECT_EQ(h264encoder->mjpgconfiguration(), nullptr);
  const MediaVideoEncoder* mjpgencoder = written->encoders()->Get(1);
  EXPECT_EQ(mjpgencoder->h264configuration(), nullptr);
  EXPECT_EQ(mjpgencoder->mjpgconfiguration()->quality(), 70u);
}

TEST(PackH264Options, EmptyOptionalGivesNullOffset) {
  flatbuffers::FlatBufferBuilder builder;
  // FlatBuffers skips a field whose offset is null, so returning a null offset is how an empty
  // optional becomes an absent slot in the parent table.
  EXPECT_TRUE(PackH264Options(boost::none, builder).IsNull());
}

// The record is flat, but the table splits it: the name stays on the display, while identifier,
// connection state, layouts and active layout move into a state table.
TEST(PackDisplays, StateTableIsAlwaysWritten) {
  DISPLAY display;
  display.token = 1;
  display.name = "hall";
  display.identifier = 77;
  display.state = DisplayConnectionState::Connected;
  // The last three numbers of the pane are 9, 10 and 11; the checks read the outer two back, as
  // identifier and recordingtrackid, which fixes the order of the run.
  display.layouts = {DISPLAYLAYOUT{5, 2, 1, {DISPLAYLAYOUTPANE{6, 0, 0, 640, 480, DisplayLayoutPaneState{1}, "ok",
                                                                9, 10, 11}}}};
  display.activelayouttoken = 5;
  flatbuffers::FlatBufferBuilder builder;
  const auto* displays = FinishList(builder, PackDisplays({display, DISPLAY{}}, builder));
  ASSERT_NE(displays, nullptr);
  const Display* written = displays->Get(0);
  EXPECT_EQ(written->name()->str(), "hall");
  const DisplayState* state = written->state();
  EXPECT_EQ(state->identifier(), 77u);
  EXPECT_EQ(state->state(), 1u);
  EXPECT_EQ(state->activelayouttoken(), 5u);
  const DisplayLayout* layout = state->layouts()->Get(0);
  EXPECT_EQ(layout->width(), 2u);
  EXPECT_EQ(layout->height(), 1u);
  const DisplayLayoutPane* pane = layout->panes()->Get(0);
  EXPECT_EQ(pane->width(), 640u);
  EXPECT_EQ(pane->state(), 1);
  EXPECT_EQ(pane->statemessage()->str(), "ok");
  EXPECT_EQ(pane->identifier(), 9u);
  EXPECT_EQ(pane->recordingtrackid(), 11u);
  EXPECT_EQ(PresentFields(displays->Get(1)), (Fields{6, 8, 10, 14}));
  // The state table exists for a default display too, but its zero numbers leave no slots, so code
  // that reads it gets defaults and no null pointer.
  EXPECT_EQ(PresentFields(displays->Get(1)->state()), (Fields{8, 10}));
}

// address1 is filled and the other single address is left at its default. The second, default
// interface then shows that both are written as tables without looking at their content.
TEST(PackNetworkInterfaces, BothAddressTablesAreAlwaysWritten) {
  NETWORKINTERFACE networkinterface;
  networkinterface.text1 = "eth0";
  networkinterface.flag4 = true;
  networkinterface.texts = {"10.0.0.1"};
  networkinterface.address1 = NETWORKINTERFACEADDRESS{"10.0.0.2", 24};
  networkinterface.addresses = {NETWORKINTERFACEADDRESS{"fe80::1", 64}};
  flatbuffers::FlatBufferBuilder builder;
  const auto* interfaces = FinishList(builder, PackNetworkInterfaces({networkinterface, NETWORKINTERFACE{}}, builder));
  ASSERT_NE(interfaces, nullptr);
  const NetworkInterface* written = interfaces->Get(0);
  EXPECT_EQ(written->name()->str(), "eth0");
  EXPECT_TRUE(written->ipv6enabled());
  EXPECT_EQ(Strings(written->gateways()), (std::vector<std::string>{"10.0.0.1"}));
  EXPECT_EQ(written->ipv4address()->address()->str(), "10.0.0.2");
  EXPECT_EQ(written->ipv4address()->prefixlength(), 24u);
  EXPECT_EQ(written->addresses()->Get(0)->prefixlength(), 64u);
  EXPECT_EQ(PresentFields(interfaces->Get(1)), (Fields{6, 8, 18, 22, 24, 28, 30}));
  // A default address keeps its empty string at slot 4, while prefix length 0 is dropped. An unset
  // address is therefore recognised by its empty text, not by a null pointer.
  EXPECT_EQ(PresentFields(interfaces->Get(1)->ipv6address()), (Fields{4}));
}

// The first output has a temperature and an override of false, the second has neither. Both
// optionals are wrapped in tables, like activejob of a recording, so that a false or a 0 can be
// told from no value.
TEST(PackShellyDevices, OptionalTemperatureAndOverride) {
  SHELLY_DEVICE device;
  device.token = 4;
  device.text2 = "plug";
  device.inputs = {SHELLY_DEVICE_INPUT{-1, true}};
  device.outputs = {SHELLY_DEVICE_OUTPUT{0, true, 21.5, false}, SHELLY_DEVICE_OUTPUT{1, false, boost::none, boost::none}};
  flatbuffers::FlatBufferBuilder builder;
  const auto* devices = FinishList(builder, PackShellyDevices({device}, builder));
  ASSERT_NE(devices, nullptr);
  const ShellyDevice* written = devices->Get(0);
  EXPECT_EQ(written->name()->str(), "plug");
  EXPECT_EQ(written->inputs()->Get(0)->id(), -1);
  EXPECT_TRUE(written->inputs()->Get(0)->state());
  const ShellyDeviceOutput* warm = written->outputs()->Get(0);
  ASSERT_NE(warm->temperature(), nullptr);
  EXPECT_EQ(warm->temperature()->value(), 21.5f);
  ASSERT_NE(warm->override(), nullptr) << "a present false is a value";
  EXPECT_FALSE(warm->override()->value());
  // Id 1 is all that is stored for the second output: its state is false and both optionals are
  // empty.
  EXPECT_EQ(PresentFields(written->outputs()->Get(1)), (Fields{4}));
  EXPECT_EQ(PresentFields(written), (Fields{4, 6, 8, 10, 14, 16}));
}

// The record's first text, "A", becomes the id and its second, "B", the device. Different letters
// are needed to see this.
TEST(PackDiskStats, TextsSwapPlacesAndAttributesKeepTheirOrder) {
  const DISKSTAT disk{"A", "B", 0.5, 1.5, 2.5, SmartStatus{1},
                      {DISKSTATATTRIBUTE{5, 100, 90, 10, 12345}, DISKSTATATTRIBUTE{}}};
  flatbuffers::FlatBufferBuilder builder;
  const auto* disks = FinishList(builder, PackDiskStats({disk}, builder));
  ASSERT_NE(disks, nullptr);
  const DiskStat* written = disks->Get(0);
  EXPECT_EQ(written->device()->str(), "B");
  EXPECT_EQ(written->id()->str(), "A");
  EXPECT_EQ(written->usage(), 0.5);
  EXPECT_EQ(written->writespeed(), 2.5);
  EXPECT_EQ(written->smartstatus(), 1);
  ASSERT_EQ(written->smartattributes()->size(), 2u);
  const SmartAttribute* attribute = written->smartattributes()->Get(0);
  EXPECT_EQ(attribute->attributeid(), 5u);
  EXPECT_EQ(attribute->value(), 100u);
  EXPECT_EQ(attribute->worst(), 90u);
  EXPECT_EQ(attribute->threshold(), 10u);
  EXPECT_EQ(attribute->rawvalue(), 12345u);
  // A default attribute consists of zero scalars alone and becomes a table without fields. It
  // still counts as an element, so the attributes after such an entry would keep their index.
  EXPECT_EQ(PresentFields(written->smartattributes()->Get(1)), Fields{});
}

}  // namespace
}  // namespace quarvex
