/*
 * Writes recording tables with the generated builders and reads them back through ReadBody. The
 * first test follows one sample recording from the response down to its jobs, sources and tracks.
 * The other two pin the width of the source track id and the layout that a job's added and changed
 * events have in common. Expected tokens come from the same shared constants as the sample, so
 * sample and checks have to change together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/schema/body_builder.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/verify.h"
#include "support/schema/sample_state.h"

namespace {

using namespace quarvex::schema::testing;
using quarvex::schema::BodyBuilder;
using quarvex::schema::ReadBody;

TEST(Recordings, NestedRecordingReadsBackThroughEveryLevel) {
  BodyBuilder b;
  const auto recording = BuildSampleRecording(b);
  // Passes the single offset as an array of one, which makes a vector with one element.
  const auto span = b.FinishBody(quarvex::CreateGetRecordingsResponse(b, b.CreateVector(&recording, 1)));
  const std::vector<uint8_t> body(span.begin(), span.end());

  const auto* response = ReadBody<quarvex::GetRecordingsResponse>(body);
  ASSERT_NE(response, nullptr);
  // The size is asserted before each Get, since reading past the end of a vector is not allowed.
  ASSERT_EQ(response->recordings()->size(), 1u);
  const auto* r = response->recordings()->Get(0);
  EXPECT_EQ(r->token(), kRecordingToken);
  EXPECT_EQ(r->name()->str(), "Front door");
  EXPECT_EQ(r->address()->str(), "rtsp://10.0.0.10/stream1");
  EXPECT_EQ(r->retentiontime(), 86400u);
  ASSERT_NE(r->activejob(), nullptr);
  EXPECT_EQ(r->activejob()->value(), kActiveJob);
  ASSERT_NE(r->latlong(), nullptr);
  // 51.5 and -0.125, like the 90.0 and 3.5f below, are exact in binary, so they can be compared
  // without a tolerance.
  EXPECT_EQ(r->latlong()->latitude(), 51.5);
  EXPECT_EQ(r->latlong()->longitude(), -0.125);
  EXPECT_EQ(r->orientation(), 90.0);
  EXPECT_EQ(r->type(), 1);
  EXPECT_EQ(r->option8(), 3.5f);
  EXPECT_EQ(r->nodetoken(), 0u);  // left out: the default

  ASSERT_EQ(r->jobs()->size(), 1u);
  const auto* job = r->jobs()->Get(0);
  EXPECT_EQ(job->token(), kJobToken);
  EXPECT_EQ(job->name()->str(), "Continuous");
  EXPECT_TRUE(job->enabled());
  EXPECT_EQ(job->priority(), 10u);
  EXPECT_EQ(job->state(), 2);
  ASSERT_EQ(job->sources()->size(), 1u);
  const auto* source = job->sources()->Get(0);
  EXPECT_EQ(source->token(), kJobSourceToken);
  EXPECT_EQ(source->receivertoken(), kReceiverToken);
  ASSERT_EQ(source->tracks()->size(), 1u);
  const auto* source_track = source->tracks()->Get(0);
  EXPECT_EQ(source_track->recordingtrackid(), kTrackId);
  EXPECT_EQ(source_track->state(), 1);
  EXPECT_EQ(source_track->error()->str(), "");
  ASSERT_EQ(source_track->activeparameters()->size(), 2u);
  // Reads the second element, which also checks the order and the step from one entry to the next.
  // The files and indices below are checked the same way.
  EXPECT_EQ(source_track->activeparameters()->Get(1)->str(), "fps=25");

  ASSERT_EQ(r->tracks()->size(), 1u);
  const auto* track = r->tracks()->Get(0);
  EXPECT_EQ(track->id(), kTrackId);
  EXPECT_EQ(track->tracktype(), 0);  // Video
  EXPECT_EQ(track->description()->str(), "Main stream");
  EXPECT_TRUE(track->digitalsigning());
  EXPECT_EQ(track->flushfrequency(), 1000u);
  ASSERT_EQ(track->files()->size(), 2u);
  EXPECT_EQ(track->files()->Get(1), 22u);
  ASSERT_EQ(track->indices()->size(), 2u);
  EXPECT_EQ(track->indices()->Get(1)->first(), 200u);
  EXPECT_EQ(track->indices()->Get(1)->second(), 8192u);
  ASSERT_EQ(track->codecindices()->size(), 1u);
  EXPECT_EQ(track->codecindices()->Get(0)->codec(), 4);
  EXPECT_EQ(track->codecindices()->Get(0)->parameters()->str(), "sprop-parameter-sets=Z0IAKeKQ");
  ASSERT_EQ(track->totaltrackdata()->size(), 1u);
  // Compares two fields of the same track instead of a fixed number: the one total has to end
  // where the snapshot does.
  EXPECT_EQ(track->totaltrackdata()->Get(0)->second(), track->snapshotsecond());
  EXPECT_TRUE(track->recordonevent());
  EXPECT_EQ(track->posteventtimerecordonevent(), 10u);
}

TEST(Recordings, SourceTrackIdIsEightBytesWide) {
  BodyBuilder b;
  // 0x1'0000'0007 is 2^32 + 7, or 4294967303. A field of four bytes would lose the upper part and
  // give back 7.
  const auto body = b.FinishBody(quarvex::CreateRecordingJobSourceTrack(b, 1, 0x1'0000'0007));
  const auto* track = ReadBody<quarvex::RecordingJobSourceTrack>(body);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->recordingtrackid(), 0x1'0000'0007u);
  EXPECT_EQ(uint32_t(track->recordingtrackid()), 7u);  // what a reader of the 32-bit id keeps
}

TEST(Recordings, ChangedEventsShareTheAddedLayoutWithoutItsLastField) {
  // RecordingJobChanged is RecordingJobAdded without state: a body carrying voffset 14 reads
  // as a RecordingJobChanged all the same.
  BodyBuilder b;
  const auto name = b.CreateString("Motion");
  // Six fields from voffset 4 to 14: recording token, job token, name, enabled, priority 3 and
  // state 4.
  const auto body = b.FinishBody(quarvex::CreateRecordingJobAdded(b, kRecordingToken, kJobToken, name, true, 3, 4));
  const auto* changed = ReadBody<quarvex::RecordingJobChanged>(body);
  // The verifier checks only the fields its own table declares, so the additional state does not
  // make the body invalid.
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->token(), kJobToken);
  EXPECT_EQ(changed->name()->str(), "Motion");
  EXPECT_EQ(changed->priority(), 3u);
  // Confirms that state comes last. A field placed before it would move it and break the layout
  // shared by the two events.
  EXPECT_EQ(quarvex::RecordingJobAdded::VT_STATE, 14);
}

}  // namespace
