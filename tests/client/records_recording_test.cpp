/*
 * Checks the defaults of the recording records and that copies of a nested recording are deep. The
 * copy tests start from NestedRecording, which fills the levels from the recording down to job
 * source tracks and codec indices, then change or clear members and compare both sides. The last
 * test pins member order, which positional brace initialisation relies on.
 */
#include "client/records_recording.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace quarvex {
namespace {

TEST(Recording, DefaultsMarkARecordNotReadFromATable) {
  const RECORDING r;
  EXPECT_EQ(r.token, std::numeric_limits<uint64_t>::max());
  // Unlike the optionals below, the coordinates start present and hold 0.0, so presence alone
  // doesn't show that a position was set.
  ASSERT_TRUE(r.latitude);
  ASSERT_TRUE(r.longitude);
  EXPECT_EQ(*r.latitude, 0.0);
  EXPECT_EQ(*r.longitude, 0.0);
  EXPECT_FALSE(r.activejob);
  EXPECT_FALSE(r.optional1);
  EXPECT_FALSE(r.optional2);
  EXPECT_EQ(r.type, RecordingType{0});
  // These defaults aren't all zero: elements 1 and 3 start at 10 and 90, which a plain zeroed
  // array would lose.
  EXPECT_EQ(r.floats, (std::array<float, 6>{0, 10, 0, 90, 0, 0}));
  EXPECT_TRUE(r.sourceid.empty() && r.name.empty() && r.content.empty());
  EXPECT_TRUE(r.jobs.empty() && r.tracks.empty() && r.valuemap.empty());
  EXPECT_EQ(r.retentiontime, 0u);
  EXPECT_EQ(r.orientation, 0.0);
  EXPECT_EQ(r.value, 0u);
  EXPECT_FALSE(r.adaptivestreaming || r.relativelocation || r.flag);
}

TEST(RecordingTrack, DefaultIdIsAllBitsSet) {
  const RECORDINGTRACK t;
  EXPECT_EQ(t.id, std::numeric_limits<uint32_t>::max());
  EXPECT_TRUE(t.token.empty());
  EXPECT_EQ(t.flushfrequency, 0u);
  EXPECT_TRUE(t.files.empty() && t.indices.empty() && t.codecindices.empty() && t.totaltrackdata.empty());
}

TEST(Records, OtherDefaultsAreZeroOrEmpty) {
  // Ids and tokens here start at 0, unlike those of RECORDING and RECORDINGTRACK, so the records
  // share no single "unset" value.
  EXPECT_EQ(RECORDINGJOBSOURCETRACK{}.recordingtrackid, 0u);
  EXPECT_EQ(CODECINDEX{}.codec, Codec{0});
  EXPECT_EQ(INDEX{}.bytes, (std::array<uint8_t, 16>{}));
  EXPECT_EQ(FILE{}.token, 0u);
  EXPECT_EQ(BOOKMARK{}.id, 0u);
  EXPECT_EQ(ADDRECORDINGJOBSOURCE{}.value1, 0u);
}

RECORDING NestedRecording() {
  RECORDINGTRACK track{7, "video", TrackType::Video, "main", false, true, false, 5, true, 10, 20,
                       {1, 2}, {INDEX{{1, 2, 3}}}, {CODECINDEX{9, Codec{96}, "sprop", 1000}}, {{10, 20}}};
  RECORDINGJOBSOURCETRACK sourcetrack{11, 7, {"a=1"}, RecordingJobState{2}, "", {"a=1"}};
  RECORDINGJOB job{3, "job", true, 5, {RECORDINGJOBSOURCE{4, 1, 99, {sourcetrack}}}};
  RECORDING r;
  r.token = 1;
  r.name = "front door";
  r.jobs = {job};
  r.tracks = {track};
  // Present but zero: code that tests the value instead of the presence would lose it.
  r.activejob = 0;
  r.optional1 = 2.5f;
  r.valuemap[4] = RECORDINGVALUE{-1, 1.5f, 2.5f};
  return r;
}

TEST(Recording, CopiesAreDeepAndIndependent) {
  const RECORDING original = NestedRecording();
  RECORDING copy = original;
  // The edits reach different depths and containers, so storage shared at one of these levels
  // shows up as a changed original.
  copy.name = "back door";
  copy.jobs[0].name = "changed";
  copy.jobs[0].sources[0].tracks[0].parameters[0] = "b=2";
  copy.tracks[0].codecindices[0].parameters = "other";
  copy.tracks[0].indices[0].bytes[0] = 0xFF;
  copy.valuemap[4].value = 8;
  copy.activejob.reset();

  EXPECT_EQ(original.name, "front door");
  EXPECT_EQ(original.jobs[0].name, "job");
  EXPECT_EQ(original.jobs[0].sources[0].tracks[0].parameters[0], "a=1");
  EXPECT_EQ(original.tracks[0].codecindices[0].parameters, "sprop");
  EXPECT_EQ(original.tracks[0].indices[0].bytes[0], 1);
  // The original is const, so the map needs at(); operator[] may insert and isn't available.
  EXPECT_EQ(original.valuemap.at(4).value, -1);
  EXPECT_TRUE(original.activejob);
}

TEST(Recording, OptionalsKeepPresenceThroughCopies) {
  RECORDING r = NestedRecording();
  // The coordinates are present by default, so a copy that fell back to defaults would bring them
  // back as 0.0.
  r.latitude.reset();
  r.longitude.reset();
  const RECORDING copy = r;
  EXPECT_FALSE(copy.latitude);
  EXPECT_FALSE(copy.longitude);
  ASSERT_TRUE(copy.activejob);  // present, holding 0
  EXPECT_EQ(*copy.activejob, 0u);
  ASSERT_TRUE(copy.optional1);
  EXPECT_EQ(*copy.optional1, 2.5f);
  EXPECT_FALSE(copy.optional2);
}

TEST(Recording, MemberwiseConstructionKeepsDeclarationOrder) {
  const RECORDINGJOBSOURCE source{1, 2, 3, {}};
  EXPECT_EQ(source.token, 1u);
  EXPECT_EQ(source.value, 2);
  EXPECT_EQ(source.receivertoken, 3u);
  const CLIP clip{1, "n", {5}, 2, 3, 4, 6, "md5"};
  EXPECT_EQ(clip.expirytime, 4u);
  EXPECT_EQ(clip.size, 6u);
  const TOKENLOGMESSAGE line{9, LOGMESSAGE{1, Severity::Info, "x"}};
  EXPECT_EQ(line.logmessage.message, "x");
}

}  // namespace
}  // namespace quarvex
