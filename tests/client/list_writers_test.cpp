// The record list writers: which fields a zero and a non-zero record leave in their table,
// the values that are not copied one to one, list order, and the two small parsers.

#include "client/list_writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <set>
#include <string>
#include <vector>

#include "client/schema/bookmarks_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"

namespace quarvex {
namespace {

using namespace std::string_literals;
using Builder = flatbuffers::FlatBufferBuilder;

// Writes one record with `Pack` and returns the table's offset; the list must give exactly one.
template <typename Record, typename Table>
flatbuffers::uoffset_t One(Offsets<Table> (*pack)(const std::vector<Record>&, Builder&), const Record& record,
                           Builder& fbb) {
  const Offsets<Table> offsets = pack({record}, fbb);
  EXPECT_EQ(offsets.size(), 1u);
  // EXPECT does not stop the function, so an empty result must not reach front(); offset 0 stands
  // for no table.
  return offsets.empty() ? 0 : offsets.front().o;
}

// Makes the table the root of the buffer and returns a pointer into it, so the builder must
// outlive the result. It finishes the builder, hence one call per builder. The caller picks the
// type and nothing checks that the offset really belongs to such a table.
template <typename Table>
const Table* Finished(Builder& fbb, flatbuffers::uoffset_t table) {
  fbb.Finish(flatbuffers::Offset<Table>(table));
  return flatbuffers::GetRoot<Table>(fbb.GetBufferPointer());
}

// Reads the root as a plain flatbuffers table, so one function serves every generated type. Slots
// begin at 4, after the two sizes that open a vtable, and are 2 apart: a last offset of 8 examines
// 4, 6 and 8. A field written beyond the last offset goes unnoticed. The builder is finished on
// the way.
std::set<uint16_t> PresentFields(Builder& fbb, flatbuffers::uoffset_t table, uint16_t last_voffset) {
  const auto* root = Finished<flatbuffers::Table>(fbb, table);
  std::set<uint16_t> present;
  for (uint16_t voffset = 4; voffset <= last_voffset; voffset += 2) {
    if (root->GetOptionalFieldOffset(voffset) != 0) present.insert(voffset);
  }
  return present;
}

// Builds the expected set for a fully filled record. For example, a last offset of 12 with 6
// excepted gives 4, 8, 10 and 12.
std::set<uint16_t> AllFields(uint16_t last_voffset, std::set<uint16_t> except = {}) {
  std::set<uint16_t> all;
  for (uint16_t voffset = 4; voffset <= last_voffset; voffset += 2) {
    if (!except.contains(voffset)) all.insert(voffset);
  }
  return all;
}

// What one writer is expected to leave in its table, for an empty and for a filled record. The
// name serves only to identify the row in a failure.
struct PresenceRow {
  const char* writer;
  // Must be the offset of the table's last field, or later fields go unchecked.
  uint16_t last_voffset;
  // Writes the record of all zeros (false) or with every member set (true).
  std::function<flatbuffers::uoffset_t(Builder&, bool)> write;
  // Both sets hold vtable offsets, not field positions: 4 is the first field, 6 the second.
  std::set<uint16_t> zero_present;
  std::set<uint16_t> nonzero_present;
};

// Going through pointers to the members lets one loop set each right. A right missing from this
// list keeps its default, and its offset would then be absent from the filled group row.
GROUP AllRights(bool granted) {
  GROUP g;
  g.token = granted ? 1 : 0;
  g.name = granted ? "admins" : "";
  g.ldapgroupname = granted ? "cn=admins" : "";
  for (bool* right : {&g.managenodes, &g.managedisplays, &g.manageeventactions, &g.manageusers, &g.managerecordings,
                      &g.managemaps, &g.managemedia, &g.managedevice, &g.manageplugins, &g.reboot, &g.allrecordings,
                      &g.manageio, &g.manageshellydevices, &g.managertmpoutputs, &g.managenetworkinterfaces,
                      &g.manageschedules, &g.managesmtpservers}) {
    *right = granted;
  }
  return g;
}

// Strings and lists are present in both rows; scalars only when not their default.
const std::vector<PresenceRow>& PresenceRows() {
  // Built once, on the first call, and shared by reference afterwards. In the rows, One deduces
  // the record and table types from the writer's signature.
  static const std::vector<PresenceRow> rows = {
      {"PackBookmarks", 18,
       [](Builder& b, bool set) {
         // The title, the three lists and the last text are present in both cases. The numbers 1,
         // 5 and 6 account for offsets 4, 14 and 16, which vanish when they are 0.
         return set ? One(PackBookmarks, BOOKMARK{1, "t", {2}, {3}, {4}, 5, 6, "m"}, b) : One(PackBookmarks, BOOKMARK{}, b);
       },
       {6, 8, 10, 12, 18}, AllFields(18)},
      {"PackClips", 18,
       [](Builder& b, bool set) {
         return set ? One(PackClips, CLIP{1, "n", {2}, 3, 4, 5, 6, "md5"}, b) : One(PackClips, CLIP{}, b);
       },
       {6, 8, 18}, AllFields(18)},
      {"PackDiskStates", 8,
       [](Builder& b, bool set) {
         // A status of 0 equals the table's default, so offset 8 appears only for the filled
         // record.
         return One(PackDiskStates, set ? DISKSTATE{"sda", "/dev/sda", SmartStatus{2}} : DISKSTATE{}, b);
       },
       {4, 6}, AllFields(8)},
      {"PackFiles", 18,
       [](Builder& b, bool set) {
         // FILE is the eight-member record here, not the C library's stream type. Its eight values
         // fill offsets 4 to 18.
         return One(PackFiles, set ? FILE{1, "/f", "/", 2, 3, true, FileState{1}, FileMonitorState{1}} : FILE{}, b);
       },
       {6, 8}, AllFields(18)},
      {"PackGroups", 46, [](Builder& b, bool set) { return One(PackGroups, AllRights(set), b); }, {6, 14, 32},
       AllFields(46, {28})},
      {"PackLogMessages", 8,
       [](Builder& b, bool set) {
         // The severity of a default record matches the table's default, so just the text remains.
         return One(PackLogMessages, set ? LOGMESSAGE{1, Severity::Error, "x"} : LOGMESSAGE{}, b);
       },
       {8}, AllFields(8)},
      {"PackMaps", 12,
       [](Builder& b, bool set) { return One(PackMaps, set ? MAP{1, "n", "l", "md5", 2} : MAP{}, b); }, {6, 8, 10},
       AllFields(12)},
      {"PackMediaProfiles", 10,
       [](Builder& b, bool set) {
         return One(PackMediaProfiles, set ? MEDIAPROFILE{"p", "n", 1, 2} : MEDIAPROFILE{}, b);
       },
       {4, 6}, AllFields(10)},
      {"PackMountPoints", 16,
       [](Builder& b, bool set) {
         return One(PackMountPoints, set ? MOUNTPOINT{1, 2, 3, 4, "/p", "ext4", "/dev"} : MOUNTPOINT{}, b);
       },
       {12, 14, 16}, AllFields(16)},
      {"PackNodes", 14,
       [](Builder& b, bool set) {
         // Only the token is set, as the row tests that the recordings list is present and not
         // what it holds.
         RECORDING recording;
         recording.token = 5;
         return One(PackNodes, set ? NODE{1, "10.0.0.2", "pw", NodeState{2}, "Online", {recording, recording}} : NODE{},
                    b);
       },
       {6, 8, 12, 14}, AllFields(14)},
      // The table's default level is 1: level 0 is written, level 1 is not.
      {"PackONVIFUsers", 8,
       [](Builder& b, bool set) {
         // The level sits at offset 8, so its presence runs opposite to the token's at 4: the
         // empty user has 8 without 4, the filled one 4 without 8.
         return One(PackONVIFUsers, set ? ONVIFUSER{1, "u", ONVIFUserlevel{1}} : ONVIFUSER{}, b);
       },
       {6, 8}, {4, 6}},
      {"PackPlugins", 16,
       [](Builder& b, bool set) {
         return One(PackPlugins, set ? PLUGIN{1, "n", true, "p", 2, PluginState{1}, "s"} : PLUGIN{}, b);
       },
       {6, 10, 16}, AllFields(16)},
      {"PackRTMPOutputs", 16,
       [](Builder& b, bool set) {
         // The braces would not compile with 300 if the state's underlying type were a single
         // byte, so this value also pins its width.
         return One(PackRTMPOutputs, set ? RTMPOUTPUT{1, "n", 2, "rtmp://x", "k", RTMPOutputState{300}, "s"} : RTMPOUTPUT{},
                    b);
       },
       {6, 10, 12, 16}, AllFields(16)},
      {"PackReceivers", 18,
       [](Builder& b, bool set) {
         return One(PackReceivers,
                    set ? RECEIVER{1, ReceiverMode{1}, "rtsp://x", true, "u", "p", {"a"}, ReceiverState{1}} : RECEIVER{},
                    b);
       },
       {8, 12, 14, 16}, AllFields(18)},
      // The node token (6) is never written.
      {"PackSMTPServers", 20,
       [](Builder& b, bool set) {
         // Eight values fill offset 4 and offsets 8 to 20; the number 25 is at 12, which the empty
         // record leaves out.
         return One(PackSMTPServers, set ? SMTPSERVER{1, "n", "h", 25, "u", "p", "e", "s"} : SMTPSERVER{}, b);
       },
       {8, 10, 14, 16, 18, 20}, AllFields(20, {6})},
      {"PackSchedules", 12,
       [](Builder& b, bool set) {
         // Offset 6 stays absent even with all four members set.
         return One(PackSchedules, set ? SCHEDULE{1, "n", {true}, true} : SCHEDULE{}, b);
       },
       {8, 10}, AllFields(12, {6})},
      {"PackUsers", 10,
       [](Builder& b, bool set) { return One(PackUsers, set ? USER{1, "u", 2, {3}} : USER{}, b); }, {6, 10},
       AllFields(10)},
      {"PackLocations", 6,
       [](Builder& b, bool set) {
         // A default location holds no position, so both fields are missing and the table is
         // empty.
         return One(PackLocations, set ? LOCATION(1, LATLONG{1.0, 2.0}) : LOCATION(), b);
       },
       {}, AllFields(6)},
      {"PackGPUStats", 16,
       [](Builder& b, bool set) {
         return One(PackGPUStats, set ? GPUSTAT{"uuid", "gpu", 1, 2, 3, 4, 5} : GPUSTAT{}, b);
       },
       {4, 6}, AllFields(16)},
      {"PackSubscribeResponseEntries100", 14,
       [](Builder& b, bool set) {
         return One(PackSubscribeResponseEntries100, set ? VALUESANDTEXTS{1, 2, 3, "a", "b", 4} : VALUESANDTEXTS{}, b);
       },
       {10, 12}, AllFields(14)},
      {"PackSubscribeResponseEntries102", 8,
       [](Builder& b, bool set) {
         // This record has scalars only, so an empty one still yields a table, but a table without
         // fields.
         return One(PackSubscribeResponseEntries102, set ? BYTEANDVALUES{1, 2, 3} : BYTEANDVALUES{}, b);
       },
       {}, AllFields(8)},
      {"PackSubscribeResponseEntries140", 6,
       [](Builder& b, bool set) {
         return One(PackSubscribeResponseEntries140, set ? BYTEANDTEXT{1, "p"} : BYTEANDTEXT{}, b);
       },
       {6}, AllFields(6)},
  };
  return rows;
}

// Each record gets a fresh builder, because reading the presence set finishes the buffer with that
// table as its root.
TEST(ListWriters, DefaultsAreLeftOutStringsAndListsAlwaysWritten) {
  for (const PresenceRow& row : PresenceRows()) {
    for (const bool set : {false, true}) {
      Builder fbb;
      const flatbuffers::uoffset_t table = row.write(fbb, set);
      // The message names the writer and the case, since all rows share this one expectation.
      EXPECT_EQ(PresentFields(fbb, table, row.last_voffset), set ? row.nonzero_present : row.zero_present)
          << row.writer << (set ? " non-zero" : " zero");
    }
  }
}

// The unchanged size shows that not even an empty vector was started in the buffer.
TEST(ListWriters, EmptyListAppendsNothing) {
  Builder fbb;
  const auto size = fbb.GetSize();
  EXPECT_TRUE(PackBookmarks({}, fbb).empty());
  EXPECT_TRUE(PackGroups({}, fbb).empty());
  EXPECT_TRUE(PackSchedules({}, fbb).empty());
  EXPECT_EQ(fbb.GetSize(), size);
}

TEST(ListWriters, OneTablePerRecordInListOrderWithEmptyListsPresent) {
  Builder fbb;
  // The second record mixes empty and filled lists and sets just one of its two times, so a swap
  // of neighbouring members would be visible. The s suffix keeps the text after the zero byte.
  const auto offsets = PackBookmarks({BOOKMARK{1, "first", {}, {}, {}, 0, 0, ""},
                                      BOOKMARK{0, "second\0tail"s, {7, 8}, {}, {9}, 0, 5, "m"}},
                                     fbb);
  ASSERT_EQ(offsets.size(), 2u);
  fbb.Finish(fbb.CreateVector(offsets));
  // The root is a vector here, not a table. GetRoot merely follows the root offset, so it works
  // for both.
  const auto* list = flatbuffers::GetRoot<flatbuffers::Vector<flatbuffers::Offset<Bookmark>>>(fbb.GetBufferPointer());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->Get(0)->id(), 1u);
  EXPECT_EQ(list->Get(0)->title()->str(), "first");
  // An empty list must be present with size 0, so readers need not tell null from empty.
  ASSERT_NE(list->Get(0)->recordingtokens(), nullptr);
  EXPECT_EQ(list->Get(0)->recordingtokens()->size(), 0u);
  EXPECT_EQ(list->Get(1)->title()->str(), "second\0tail"s);
  EXPECT_EQ(list->Get(1)->recordingtokens()->Get(1), 8u);
  EXPECT_EQ(list->Get(1)->usertokens()->Get(0), 9u);
  EXPECT_EQ(list->Get(1)->endtime(), 5u);
}

TEST(ListWriters, ValuesThatAreNotCopiedOneToOne) {
  {
    Builder fbb;
    // The -1 has to pass through 32 unsigned bits. Widened as a signed number to 64 bits, it would
    // become 18446744073709551615.
    const auto* stat = Finished<GPUStat>(fbb, One(PackGPUStats, GPUSTAT{"u", "n", 0, 0, 0, 0, -1}, fbb));
    EXPECT_EQ(stat->temperature(), 0xFFFFFFFFu);  // no sign extension
    EXPECT_EQ(stat->uuid()->str(), "u");
  }
  {
    Builder fbb;
    const auto* schedule =
        Finished<Schedule>(fbb, One(PackSchedules, SCHEDULE{3, "week", {true, false, true}, false}, fbb));
    ASSERT_NE(schedule->schedule(), nullptr);
    // Each flag becomes a byte of 1 or 0, and the false in the middle still takes its place, so
    // positions in the list keep their meaning.
    EXPECT_EQ(std::vector<uint8_t>(schedule->schedule()->begin(), schedule->schedule()->end()),
              (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(schedule->scheduletoken(), 3u);
  }
  {
    Builder fbb;  // a position at 0, 0 is still a position
    // Presence must come from whether the record has a position, not from its coordinates; testing
    // for zero values would drop this one.
    const auto* location = Finished<Location>(fbb, One(PackLocations, LOCATION(0, LATLONG{0.0, 0.0}), fbb));
    ASSERT_NE(location->latlong(), nullptr);
    EXPECT_EQ(location->latlong()->latitude(), 0.0);
  }
  {
    Builder fbb;
    const auto* location = Finished<Location>(fbb, One(PackLocations, LOCATION(9, LATLONG{51.5, -0.25}), fbb));
    EXPECT_EQ(location->time(), 9u);
    EXPECT_EQ(location->latlong()->longitude(), -0.25);
  }
}

// An absent range gives a null offset and writes no table, whereas a range of zeros gives a table
// without fields. A reader can therefore tell the two apart.
TEST(ListWriters, RangeIsOneTableOrNone) {
  Builder fbb;
  EXPECT_TRUE(PackRange(boost::none, fbb).IsNull());
  // The three fields sit at offsets 4, 6 and 8, so 8 covers the whole table.
  EXPECT_TRUE(PresentFields(fbb, PackRange(MEDIARANGE{}, fbb).o, 8).empty());
  Builder set;
  const auto* range = Finished<Range>(set, PackRange(MEDIARANGE{1, -1, 3}, set).o);
  EXPECT_EQ(range->min(), 1u);
  EXPECT_EQ(range->max(), 0xFFFFFFFFu);
  EXPECT_EQ(range->value(), 3u);
}

// The whole text has to match, including its length, so a trailing zero byte is enough to reject
// it. The literal with the bytes C4 B0 is split before "deo" because a hex escape would otherwise
// swallow the d and e as further digits.
TEST(TrackTypeFromString, NamesInAnyCaseWithoutTrimming) {
  const struct {
    std::string text;
    boost::optional<TrackType> type;
  } cases[] = {
      {"Video", TrackType::Video},
      {"video", TrackType::Video},
      {"VIDEO", TrackType::Video},
      {"vIdEo", TrackType::Video},
      {"Audio", TrackType::Audio},
      {"METADATA", TrackType::Metadata},
      {"objectdetector", TrackType::ObjectDetector},
      {"coraldetector", TrackType::CoralDetector},
      {"CoralDetector", TrackType::CoralDetector},
      {"Video ", boost::none},
      {" Video", boost::none},
      {"Vide", boost::none},
      {"Videos", boost::none},
      {"Video\0"s, boost::none},
      {"", boost::none},
      {"V\xc4\xb0" "deo", boost::none},  // a dotted capital I is not the letter i
      {"Detector", boost::none},
  };
  // Comparing inside EXPECT_TRUE spares the test framework from having to print a boost::optional.
  for (const auto& c : cases) EXPECT_TRUE(TrackTypeFromString(c.text) == c.type) << '"' << c.text << '"';
}

// A locale whose upper-casing turns 'x' into 'V': a comparison through the locale would
// then read "xideo" as a video track.
class OddUpperCase : public std::ctype<char> {
 protected:
  char do_toupper(char c) const override { return c == 'x' ? 'V' : std::ctype<char>::do_toupper(c); }
  // The facet has a separate virtual function for ranges. Overriding both keeps the odd mapping in
  // force whichever one a caller uses; the range form returns its end pointer.
  const char* do_toupper(char* begin, const char* end) const override {
    for (char* c = begin; c != end; ++c) *c = do_toupper(*c);
    return end;
  }
};

TEST(TrackTypeFromString, IgnoresTheGlobalLocale) {
  // The locale owns the facet by reference count, so the bare new needs no delete.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new OddUpperCase));
  const auto odd = TrackTypeFromString("xideo");
  const auto plain = TrackTypeFromString("video");
  // The old locale is restored before any expectation runs, so later tests do not inherit the odd
  // one. Nothing that can leave the function early belongs between the two calls.
  std::locale::global(previous);
  EXPECT_FALSE(odd);
  EXPECT_TRUE(plain == TrackType::Video);
}

// A text with n separators gives n + 1 pieces: ";" yields two empty ones and an empty text yields
// one, not none. Spaces and commas are ordinary characters.
TEST(SplitSemicolonList, EverySeparatorEndsAPiece) {
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a;;b", {"a", "", "b"}},
      {"a;b;", {"a", "b", ""}},
      {";a", {"", "a"}},
      {"abc", {"abc"}},
      {"a", {"a"}},
      {";", {"", ""}},
      {"", {""}},
      {" a ; b ", {" a ", " b "}},
      {"a,b;c", {"a,b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSemicolonList(c.text), c.pieces) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quarvex
