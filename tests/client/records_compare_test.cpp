// Record equality: which members count, the members each record leaves out, NaN, signed
// zero, optionals empty against zero, and the ordering by token.

#include "client/records_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quarvex {
namespace {

using namespace std::string_literals;

// One row of a table handed to ExpectChanges. Each row works on its own fresh copy of the base
// record, so rows can't affect each other and their order doesn't matter.
template <typename T>
struct Change {
  // Only printed when an expectation fails, to tell which row it was. The pointer is not owned, so
  // pass a string literal, which outlives the table.
  const char* member;
  std::function<void(T&)> apply;
  // A row with true here proves something only if `apply` really alters the value: assigning what
  // the base already holds leaves the records equal and fails the row.
  bool counts;  // whether the change makes the records unequal
};

// Applies each change to a copy of `base` and checks == and != against `base`, both ways.
template <typename T>
void ExpectChanges(const T& base, const std::vector<Change<T>>& changes) {
  // Guards the rows below: if the base didn't equal itself, for instance because it held a NaN,
  // every row expecting a difference would pass whatever it changed. A failed ASSERT leaves this
  // helper only; the calling test carries on with its next statement.
  ASSERT_TRUE(base == base);
  for (const Change<T>& change : changes) {
    T changed = base;
    change.apply(changed);
    // Four checks, because == and != are separate operators that could list different members, and
    // because swapping the operands must not alter the answer. For a row with `counts` false, such
    // as "job name", both == must give true and both != false. EXPECT rather than ASSERT lets the
    // remaining rows run after a failure.
    EXPECT_EQ(base == changed, !change.counts) << change.member;
    EXPECT_EQ(changed == base, !change.counts) << change.member;
    EXPECT_EQ(base != changed, change.counts) << change.member;
  }
}

// Compares unequal to everything, itself included, so a record holding it can't serve as a base
// for ExpectChanges.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds one source with one track, since the rows index sources[0] and tracks[0] without checking.
// Keep the lists filled and the values different from those the rows assign.
RECORDINGJOB SampleJob() {
  RECORDINGJOBSOURCETRACK track{5, 7, {"p=1"}, RecordingJobState{1}, "", {"a=2"}};
  return RECORDINGJOB{11, "nightly", true, 3, {RECORDINGJOBSOURCE{21, 2, 31, {track}}}};
}

// Members not set here keep their defaults, and several rows build on that: setting `fixedfiles`
// or `encrypt` to true is a change only while the default is false.
RECORDINGTRACK SampleTrack() {
  RECORDINGTRACK track;
  track.id = 1;
  track.token = "video";
  track.description = "main";
  // Two different numbers, so that the "files" row can swap them: {2, 1} has the same length and
  // contents as {1, 2}, yet must compare unequal because order counts.
  track.files = {1, 2};
  track.indices = {INDEX{{1, 2, 3}}};
  track.codecindices = {CODECINDEX{1, Codec{1}, "sps", 99}};
  // The "totaltrackdata" row writes to element [1], so at least two pairs are needed. It turns {5,
  // 6} into {5, 7}, a difference found only by comparing the second half of the last pair.
  track.totaltrackdata = {{1, 2}, {5, 6}};
  return track;
}

// Base for the recording rows and for the NaN checks. `optional2` is left unset so that a row can
// put 0.0f into it, and `orientation` stays at its default, which the -0.0 row needs to be zero.
RECORDING SampleRecording() {
  RECORDING r;
  r.token = 42;
  r.sourceid = "cam";
  r.name = "Front door";
  r.latitude = 51.5;
  r.longitude = -0.1;
  r.jobs = {SampleJob()};
  r.tracks = {SampleTrack()};
  r.activejob = 11;
  r.optional1 = 1.5f;
  // Rows edit this entry through valuemap[1]. Without key 1, operator[] would insert a new entry,
  // and those rows would test the size of the map instead of a single field.
  r.valuemap = {{1, RECORDINGVALUE{3, 0.5f, 0.25f}}};
  return r;
}

// Nested records follow their own equality, so clearing a track's indices or renaming a job leaves
// the whole recording equal. The "name" row appends a zero byte and an x, two characters that a
// comparison stopping at the first zero byte would miss. The "jobs" row adds a second copy of the
// same job: duplicates count, as the lists then differ in length.
TEST(RecordComparison, EveryMemberOfARecordingCountsButJobNamesAndTrackIndices) {
  ExpectChanges<RECORDING>(
      SampleRecording(),
      {{"token", [](RECORDING& r) { r.token = 43; }, true},
       {"sourceid", [](RECORDING& r) { r.sourceid = "cam2"; }, true},
       {"name", [](RECORDING& r) { r.name += "\0x"s; }, true},
       {"location", [](RECORDING& r) { r.location = "x"; }, true},
       {"description", [](RECORDING& r) { r.description = "x"; }, true},
       {"address", [](RECORDING& r) { r.address = "x"; }, true},
       {"content", [](RECORDING& r) { r.content = "x"; }, true},
       {"retentiontime", [](RECORDING& r) { r.retentiontime = 1; }, true},
       {"adaptivestreaming", [](RECORDING& r) { r.adaptivestreaming = true; }, true},
       {"relativelocation", [](RECORDING& r) { r.relativelocation = true; }, true},
       {"orientation", [](RECORDING& r) { r.orientation = 1.0; }, true},
       {"orientation -0.0", [](RECORDING& r) { r.orientation = -0.0; }, false},
       {"latitude", [](RECORDING& r) { r.latitude = 51.6; }, true},
       {"latitude empty", [](RECORDING& r) { r.latitude = boost::none; }, true},
       {"longitude", [](RECORDING& r) { r.longitude = 0.0; }, true},
       {"jobs", [](RECORDING& r) { r.jobs.push_back(SampleJob()); }, true},
       {"job priority", [](RECORDING& r) { r.jobs[0].priority = 4; }, true},
       {"job name", [](RECORDING& r) { r.jobs[0].name = "other"; }, false},
       {"tracks", [](RECORDING& r) { r.tracks.clear(); }, true},
       {"track description", [](RECORDING& r) { r.tracks[0].description = "x"; }, true},
       {"track indices", [](RECORDING& r) { r.tracks[0].indices.clear(); }, false},
       {"activejob", [](RECORDING& r) { r.activejob = 12; }, true},
       {"activejob empty", [](RECORDING& r) { r.activejob = boost::none; }, true},
       {"type", [](RECORDING& r) { r.type = RecordingType{1}; }, true},
       {"optional1 empty", [](RECORDING& r) { r.optional1 = boost::none; }, true},
       {"optional2 zero", [](RECORDING& r) { r.optional2 = 0.0f; }, true},
       {"valuemap key", [](RECORDING& r) { r.valuemap = {{2, RECORDINGVALUE{3, 0.5f, 0.25f}}}; }, true},
       {"valuemap value", [](RECORDING& r) { r.valuemap[1].value = 4; }, true},
       {"valuemap first", [](RECORDING& r) { r.valuemap[1].first = 0.75f; }, true},
       {"valuemap second", [](RECORDING& r) { r.valuemap[1].second = 0.0f; }, true},
       {"valuemap size", [](RECORDING& r) { r.valuemap[9] = {}; }, true},
       {"value", [](RECORDING& r) { r.value = 1; }, true},
       {"flag", [](RECORDING& r) { r.flag = true; }, true},
       {"floats", [](RECORDING& r) { r.floats[5] = 1.0f; }, true}});
}

// Empty means no position is known, while 0.0 is a real coordinate, so the two must not be merged
// by a default value during comparison.
TEST(RecordComparison, OptionalPositionEmptyDiffersFromZero) {
  RECORDING empty;
  empty.latitude = boost::none;
  empty.longitude = boost::none;
  RECORDING zero = empty;
  // Only latitude differs now; longitude is empty on both sides and must compare equal for the
  // later check to hold.
  zero.latitude = 0.0;
  EXPECT_FALSE(empty == zero);
  EXPECT_TRUE(empty != zero);
  // Emptied again, the optional must match the other one: the 0.0 it held in between may leave no
  // trace.
  zero.latitude = boost::none;
  EXPECT_TRUE(empty == zero);
}

// Equality here goes by value, member by member. A shortcut that returns true when both operands
// are the same object, or a comparison of raw bytes, would break these expectations.
TEST(RecordComparison, NaNEqualsNothingItselfIncluded) {
  const LATLONG nan{kNaN, 0.0};
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  // 0.0 and -0.0 differ in their sign bit but are equal as numbers. The extra parentheses keep the
  // commas inside the braces from being read as macro argument separators.
  EXPECT_TRUE((LATLONG{0.0, 1.0}) == (LATLONG{-0.0, 1.0}));
  EXPECT_FALSE((LATLONG{0.0, 1.0}) != (LATLONG{-0.0, 1.0}));

  // Three recordings carry one NaN each, in a plain member, in an optional and in a map value, so
  // each path through the comparison is tried alone.
  RECORDING a = SampleRecording();
  a.orientation = kNaN;
  EXPECT_FALSE(a == a);
  RECORDING b = SampleRecording();
  // Two filled optionals compare their contents, so the NaN inside makes them unequal even though
  // both are present.
  b.latitude = kNaN;  // inside an optional
  EXPECT_FALSE(b == b);
  RECORDING c = SampleRecording();
  c.valuemap[1].first = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(c == c);
}

// Most rows reach down through sources into tracks, so the job's equality has to compare these
// lists by content. Replacing the active parameters with {"b"} keeps one element in the list,
// which a check of sizes alone would let pass.
TEST(RecordComparison, JobsLeaveOutTheirNameOnly) {
  ExpectChanges<RECORDINGJOB>(
      SampleJob(),
      {{"name", [](RECORDINGJOB& j) { j.name.clear(); }, false},
       {"token", [](RECORDINGJOB& j) { j.token = 12; }, true},
       {"enabled", [](RECORDINGJOB& j) { j.enabled = false; }, true},
       {"priority", [](RECORDINGJOB& j) { j.priority = 0; }, true},
       {"source receiver", [](RECORDINGJOB& j) { j.sources[0].receivertoken = 0; }, true},
       {"source value", [](RECORDINGJOB& j) { j.sources[0].value = 0; }, true},
       {"source track id", [](RECORDINGJOB& j) { j.sources[0].tracks[0].recordingtrackid = 8; }, true},
       {"source track error", [](RECORDINGJOB& j) { j.sources[0].tracks[0].error = "e"; }, true},
       {"source track parameters", [](RECORDINGJOB& j) { j.sources[0].tracks[0].parameters.clear(); }, true},
       {"source track active", [](RECORDINGJOB& j) { j.sources[0].tracks[0].activeparameters = {"b"}; }, true},
       {"source track state", [](RECORDINGJOB& j) { j.sources[0].tracks[0].state = RecordingJobState{2}; }, true}});
}

// This row lengthens `indices`, while the recording test clears it: neither a longer nor an empty
// list may matter. `codecindices` is a separate list that does count, down to the parameters of a
// single entry.
TEST(RecordComparison, TracksLeaveOutTheirIndexListOnly) {
  ExpectChanges<RECORDINGTRACK>(
      SampleTrack(),
      {{"indices", [](RECORDINGTRACK& t) { t.indices.push_back(INDEX{}); }, false},
       {"id", [](RECORDINGTRACK& t) { t.id = 2; }, true},
       {"token", [](RECORDINGTRACK& t) { t.token = "audio"; }, true},
       {"tracktype", [](RECORDINGTRACK& t) { t.tracktype = TrackType::Audio; }, true},
       {"fixedfiles", [](RECORDINGTRACK& t) { t.fixedfiles = true; }, true},
       {"digitalsigning", [](RECORDINGTRACK& t) { t.digitalsigning = true; }, true},
       {"encrypt", [](RECORDINGTRACK& t) { t.encrypt = true; }, true},
       {"flushfrequency", [](RECORDINGTRACK& t) { t.flushfrequency = 1; }, true},
       {"recordonevent", [](RECORDINGTRACK& t) { t.recordonevent = true; }, true},
       {"preevent", [](RECORDINGTRACK& t) { t.preeventtimerecordonevent = 1; }, true},
       {"postevent", [](RECORDINGTRACK& t) { t.posteventtimerecordonevent = 1; }, true},
       {"files", [](RECORDINGTRACK& t) { t.files = {2, 1}; }, true},
       {"codec index", [](RECORDINGTRACK& t) { t.codecindices[0].parameters = "pps"; }, true},
       {"codec", [](RECORDINGTRACK& t) { t.codecindices[0].codec = Codec{2}; }, true},
       {"totaltrackdata", [](RECORDINGTRACK& t) { t.totaltrackdata[1].second = 7; }, true}});
}

// The ignored list changes in both length and content. The "password" row alters only the case of
// the last letter, so text must be compared case-sensitively.
TEST(RecordComparison, ReceiversLeaveOutTheirParameters) {
  ExpectChanges<RECEIVER>(RECEIVER{1, ReceiverMode{1}, "rtsp://cam", true, "user", "secret", {"a"}, ReceiverState{1}},
                          {{"parameters", [](RECEIVER& r) { r.parameters = {"b", "c"}; }, false},
                           {"token", [](RECEIVER& r) { r.token = 2; }, true},
                           {"mode", [](RECEIVER& r) { r.mode = ReceiverMode{0}; }, true},
                           {"mediauri", [](RECEIVER& r) { r.mediauri = "rtsp://cam2"; }, true},
                           {"autocreated", [](RECEIVER& r) { r.autocreated = false; }, true},
                           {"username", [](RECEIVER& r) { r.username.clear(); }, true},
                           {"password", [](RECEIVER& r) { r.password = "secreT"; }, true},
                           {"state", [](RECEIVER& r) { r.state = ReceiverState{2}; }, true}});
}

TEST(RecordComparison, PanesLeaveOutTheirStateAlsoInsideADisplayLayout) {
  // All numbers in the pane are below 9, so assigning 9 in a row is a real change whichever member
  // it hits.
  const DISPLAYLAYOUTPANE pane{1, 2, 3, 4, 5, DisplayLayoutPaneState{1}, "ok", 6, 7, 8};
  ExpectChanges<DISPLAYLAYOUTPANE>(
      pane, {{"state", [](DISPLAYLAYOUTPANE& p) { p.state = DisplayLayoutPaneState{2}; }, false},
             {"statemessage", [](DISPLAYLAYOUTPANE& p) { p.statemessage = "lost"; }, false},
             {"token", [](DISPLAYLAYOUTPANE& p) { p.token = 9; }, true},
             {"x", [](DISPLAYLAYOUTPANE& p) { p.x = 9; }, true},
             {"y", [](DISPLAYLAYOUTPANE& p) { p.y = 9; }, true},
             {"width", [](DISPLAYLAYOUTPANE& p) { p.width = 9; }, true},
             {"height", [](DISPLAYLAYOUTPANE& p) { p.height = 9; }, true},
             {"deviceidentifier", [](DISPLAYLAYOUTPANE& p) { p.deviceidentifier = 9; }, true},
             {"recordingtoken", [](DISPLAYLAYOUTPANE& p) { p.recordingtoken = 9; }, true},
             {"recordingtrackid", [](DISPLAYLAYOUTPANE& p) { p.recordingtrackid = 9; }, true}});
  // The layout compares its panes with the pane's own equality, so a new status message in one
  // stays invisible here too. Rows edit panes[1], which makes the comparison go past an equal
  // first pane.
  ExpectChanges<DISPLAYLAYOUT>(
      DISPLAYLAYOUT{1, 2, 3, {pane, pane}},
      {{"pane state", [](DISPLAYLAYOUT& l) { l.panes[1].statemessage = "lost"; }, false},
       {"pane x", [](DISPLAYLAYOUT& l) { l.panes[1].x = 0; }, true},
       {"pane count", [](DISPLAYLAYOUT& l) { l.panes.pop_back(); }, true},
       {"token", [](DISPLAYLAYOUT& l) { l.token = 0; }, true},
       {"value1", [](DISPLAYLAYOUT& l) { l.value1 = 0; }, true},
       {"value2", [](DISPLAYLAYOUT& l) { l.value2 = 0; }, true}});
}

// Every row in this test expects a difference, as no left-out member is named for these types. The
// rows sample some members rather than covering each one.
TEST(RecordComparison, RecordsComparedWhole) {
  ExpectChanges<MAP>(MAP{1, "floor", "hq", "md5", 4}, {{"value", [](MAP& m) { m.value = 5; }, true},
                                                       {"imagemd5", [](MAP& m) { m.imagemd5 = "MD5"; }, true}});
  ExpectChanges<LDAP_DETAILS>(LDAP_DETAILS{1, "ldap", 389, true, "dc", "cn", "pw", "uid", "person"},
                              {{"value1", [](LDAP_DETAILS& d) { d.value1 = 0; }, true},
                               {"port", [](LDAP_DETAILS& d) { d.value2 = 636; }, true},
                               {"flag", [](LDAP_DETAILS& d) { d.flag = false; }, true},
                               {"text6", [](LDAP_DETAILS& d) { d.text6 = "user"; }, true}});
  // The ids are signed: -5 and 5 must stay different.
  ExpectChanges<USER>(USER{1, "ann", 2, {-5}}, {{"telegramids", [](USER& u) { u.telegramids = {5}; }, true},
                                                {"group", [](USER& u) { u.group = 3; }, true}});
  // The s suffix keeps the full four characters. As a plain literal the path would end at the zero
  // byte, making both values "/a", and the row would see no change.
  ExpectChanges<FILE>(FILE{1, "/a\0b"s, "/", 2, 3, true, FileState{1}, FileMonitorState{1}},
                      {{"path after a zero byte", [](FILE& f) { f.path = "/a\0c"s; }, true},
                       {"monitorstate", [](FILE& f) { f.monitorstate = FileMonitorState{0}; }, true}});
  ExpectChanges<RECORDINGSTATISTICS>(
      RECORDINGSTATISTICS{1, {{1, 10}, {2, 20}}},
      {{"entry id", [](RECORDINGSTATISTICS& s) { s.entries[1].id = 3; }, true},
       {"entry value", [](RECORDINGSTATISTICS& s) { s.entries[0].value = 11; }, true},
       {"entry count", [](RECORDINGSTATISTICS& s) { s.entries.pop_back(); }, true}});
  ExpectChanges<BYTEANDVALUES>(BYTEANDVALUES{1, 2, 3}, {{"value3", [](BYTEANDVALUES& v) { v.value3 = -3; }, true}});
  ExpectChanges<ADDRECORDINGJOBSOURCE>(ADDRECORDINGJOBSOURCE{1, 2, {"a"}, "b", "c", "d", {"e"}},
                                       {{"texts2", [](ADDRECORDINGJOBSOURCE& s) { s.texts2.clear(); }, true}});
  ExpectChanges<NETWORKINTERFACEADDRESS>(NETWORKINTERFACEADDRESS{"10.0.0.1", 24},
                                         {{"value", [](NETWORKINTERFACEADDRESS& a) { a.value = 16; }, true}});
  ExpectChanges<H264CONFIGURATION>(H264CONFIGURATION{1, 2, 3, 4},
                                   {{"value4", [](H264CONFIGURATION& c) { c.value4 = 5; }, true}});
  // Single comparisons without a table, checking == in one direction only. Each unequal pair
  // differs in just one member, so that member alone must decide.
  EXPECT_FALSE((ONVIFUSER{1, "a", ONVIFUserlevel{1}}) == (ONVIFUSER{1, "a", ONVIFUserlevel{0}}));
  EXPECT_FALSE((MJPGCONFIGURATION{1}) == (MJPGCONFIGURATION{2}));
  EXPECT_TRUE((client::Error{10, "Operation cancelled"}) == (client::Error{10, "Operation cancelled"}));
  EXPECT_FALSE((client::Error{10, "Operation cancelled"}) == (client::Error{11, "Operation cancelled"}));
  EXPECT_FALSE((client::Error{0, ""}) == (client::Error{0, " "}));
}

// The names run against the tokens, "z" on the smaller one, so ordering by name would give the
// opposite result.
TEST(RecordComparison, RecordingsOrderByTokenUnsigned) {
  RECORDING small;
  small.token = 1;
  small.name = "z";
  RECORDING large;
  large.token = std::numeric_limits<uint64_t>::max();  // negative if compared signed
  large.name = "a";
  EXPECT_TRUE(small < large);
  EXPECT_FALSE(large < small);
  // A record must not be less than itself; std::sort and ordered containers rely on this
  // strictness.
  EXPECT_FALSE(small < small);
}

}  // namespace
}  // namespace quarvex
