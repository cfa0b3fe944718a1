// The entity-list converters and the nested-table conversions, element by element: needed
// fields, defaults, keep rules, order, and the decode budget against aliasing offsets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/list_converters.h"
#include "client/schema/state_generated.h"
#include "client/state_entities.h"

namespace quarvex::client {
namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// A SubscribeResponse whose fields `make` adds: make(builder) creates the children and
// returns the function that adds them to the root.
class Body {
 public:
  // FlatBuffers cannot start a string, vector or table while another table is open, so `make` must
  // finish its children before the root builder exists. The function it returns has to capture the
  // offsets by value, because the locals of `make` are gone when `add` runs. The bytes are copied
  // out because the builder's buffer dies with this constructor.
  template <typename Make>
  explicit Body(Make make) {
    FlatBufferBuilder b;
    auto add = make(b);
    quarvex::SubscribeResponseBuilder root(b);
    add(root);
    b.Finish(root.Finish());
    bytes_.assign(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  }
  // Reads the root in place without running the verifier, so the tests reach the converters
  // directly. The reference points into bytes_ and is valid as long as this Body lives.
  const quarvex::SubscribeResponse& Root() const {
    return *flatbuffers::GetRoot<quarvex::SubscribeResponse>(bytes_.data());
  }
  // The size the tests hand to DecodeBudget, so that the allowance follows from the real encoded
  // length.
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// T has to be named at the call, since a braced list gives the compiler nothing to deduce it from.
// The elements are complete offsets by the time CreateVector starts, which keeps the no-nesting
// rule of the builder.
template <typename T>
Offset<flatbuffers::Vector<Offset<T>>> List(FlatBufferBuilder& b, std::vector<Offset<T>> elements) {
  return b.CreateVector(elements);
}

// Files 1 and 2 are complete and file 3 lacks its second string. The converter answers with code 4
// and an empty list, so the two good files before the bad one are dropped as well.
TEST(ConvertersListTest, ARejectedElementRejectsTheWholeList) {
  const Body body([](FlatBufferBuilder& b) {
    auto files = List<quarvex::File>(b, {quarvex::CreateFile(b, 1, b.CreateString("/a"), b.CreateString("/")),
                                         quarvex::CreateFile(b, 2, b.CreateString("/b"), b.CreateString("/")),
                                         quarvex::CreateFile(b, 3, b.CreateString("/c"))});
    return [=](quarvex::SubscribeResponseBuilder& root) { root.add_files(files); };
  });
  DecodeBudget budget(body.Size());
  const auto result = ConvertFiles(*body.Root().files(), budget);
  EXPECT_EQ(result.first.code, 4);
  EXPECT_EQ(result.first.text, "GetFilesResponse invalid file");
  EXPECT_TRUE(result.second.empty());
}

// Two bodies put opposite cases in the same root fields: what the first has accepted the second
// has refused, and the other way round. A converter returns an error and a list as a pair, so one
// refusal does not disturb the conversions after it.
TEST(ConvertersListTest, NeededFieldsAndDefaultsOfTheAccountLists) {
  const Body body([](FlatBufferBuilder& b) {
    // Token 0 is what gets this user refused: the user of the second body, with token 9 and
    // likewise no level given, is accepted.
    auto zero_token = List<quarvex::ONVIFUser>(b, {quarvex::CreateONVIFUser(b, 0, b.CreateString("u"))});
    // The recordings vector is present but has no elements. That is enough for the group to pass,
    // because presence counts and not length.
    auto groups = List<quarvex::Group>(
        b, {quarvex::CreateGroup(b, 1, b.CreateString("g"), false, false, false, b.CreateVector(std::vector<uint64_t>{}))});
    // Token 0 is allowed here, unlike for an ONVIF user. The address is the one field this
    // receiver really supplies.
    auto receivers = List<quarvex::Receiver>(b, {quarvex::CreateReceiver(b, 0, 0, b.CreateString("rtsp://x"))});
    auto users = List<quarvex::User>(b, {quarvex::CreateUser(b, 5, b.CreateString("bob"), 3)});
    return [=](quarvex::SubscribeResponseBuilder& root) {
      root.add_onvifusers(zero_token);
      root.add_groups(groups);
      root.add_receivers(receivers);
      root.add_users(users);
    };
  });
  // This one budget also pays for the conversions of the second body further down; both bodies are
  // tiny, so it is not used up.
  DecodeBudget budget(body.Size());
  EXPECT_EQ(ConvertONVIFUsers(*body.Root().onvifusers(), budget).first.text, "GetONVIFUsersResponse invalid user");
  const auto groups = ConvertGroups(*body.Root().groups(), budget);
  ASSERT_EQ(groups.first.code, 0);
  ASSERT_EQ(groups.second.size(), 1u);
  EXPECT_TRUE(groups.second[0].recordings.empty());
  const auto receivers = ConvertReceivers(*body.Root().receivers(), budget);
  ASSERT_EQ(receivers.second.size(), 1u);
  EXPECT_EQ(receivers.second[0].mediauri, "rtsp://x");
  EXPECT_EQ(receivers.second[0].token, 0u);
  // A string missing from the table is read as an empty string and a missing flag as false,
  // without an error.
  EXPECT_EQ(receivers.second[0].username, "");
  EXPECT_TRUE(receivers.second[0].parameters.empty());
  EXPECT_FALSE(receivers.second[0].autocreated);
  const auto users = ConvertUsers(*body.Root().users(), budget);
  ASSERT_EQ(users.second.size(), 1u);
  EXPECT_TRUE(users.second[0].telegramids.empty());
  EXPECT_EQ(users.second[0].group, 3u);

  // A root field holds one list, so the opposite cases need a message of their own.
  const Body more([](FlatBufferBuilder& b) {
    auto onvif = List<quarvex::ONVIFUser>(b, {quarvex::CreateONVIFUserDirect(b, 9, "v")});
    // The recordings vector is left out altogether here, which makes the group invalid, while the
    // empty vector in the first body was accepted.
    auto no_recordings = List<quarvex::Group>(b, {quarvex::CreateGroup(b, 1, b.CreateString("g"))});
    auto no_name = List<quarvex::User>(b, {quarvex::CreateUser(b, 5)});
    return [=](quarvex::SubscribeResponseBuilder& root) {
      root.add_onvifusers(onvif);
      root.add_groups(no_recordings);
      root.add_users(no_name);
    };
  });
  const auto onvif = ConvertONVIFUsers(*more.Root().onvifusers(), budget);
  ASSERT_EQ(onvif.second.size(), 1u);
  EXPECT_EQ(static_cast<int>(onvif.second[0].onvifuserlevel), 1);  // the table's default
  EXPECT_EQ(ConvertGroups(*more.Root().groups(), budget).first.text, "GetGroupsResponse invalid group");
  EXPECT_EQ(ConvertUsers(*more.Root().users(), budget).first.text, "GetUsersResponse invalid user");
}

// A list that is present with no elements is a success with code 0, not a missing field. The
// entity-list converters take references, so their caller has to rule out an absent list first;
// ConvertCodecIndices takes a pointer and turns null into an empty result.
TEST(ConvertersListTest, EmptyListsConvertToEmptyLists) {
  const Body body([](FlatBufferBuilder& b) {
    auto files = List<quarvex::File>(b, {});
    auto groups = List<quarvex::Group>(b, {});
    auto onvif = List<quarvex::ONVIFUser>(b, {});
    auto receivers = List<quarvex::Receiver>(b, {});
    auto users = List<quarvex::User>(b, {});
    auto recordings = List<quarvex::Recording>(b, {});
    return [=](quarvex::SubscribeResponseBuilder& root) {
      root.add_files(files);
      root.add_groups(groups);
      root.add_onvifusers(onvif);
      root.add_receivers(receivers);
      root.add_users(users);
      root.add_recordings(recordings);
    };
  });
  DecodeBudget budget(body.Size());
  const auto& root = body.Root();
  EXPECT_EQ(ConvertFiles(*root.files(), budget).first.code, 0);
  EXPECT_EQ(ConvertGroups(*root.groups(), budget).first.code, 0);
  EXPECT_EQ(ConvertONVIFUsers(*root.onvifusers(), budget).first.code, 0);
  EXPECT_EQ(ConvertReceivers(*root.receivers(), budget).first.code, 0);
  EXPECT_EQ(ConvertUsers(*root.users(), budget).first.code, 0);
  EXPECT_EQ(ConvertRecordings(*root.recordings(), budget).first.code, 0);
  EXPECT_TRUE(ConvertCodecIndices(nullptr, budget).empty());
}

// A recording with every needed field; `tracks` as given.
Offset<quarvex::Recording> Recording(FlatBufferBuilder& b, std::vector<Offset<quarvex::RecordingTrack>> tracks,
                                     const char* name = "n") {
  // The job carries just its first field, which is enough for it to be accepted; its name and
  // sources then read as empty.
  auto jobs = List<quarvex::RecordingJob>(b, {quarvex::CreateRecordingJob(b, 3)});
  auto track_list = b.CreateVector(tracks);
  // A zero offset leaves a field out of the table, so a null `name` gives a recording without a
  // name, whereas "" would give one that is present and empty. The strings are created as
  // arguments, before CreateRecording opens its table.
  return quarvex::CreateRecording(b, 1, b.CreateString("s"), name ? b.CreateString(name) : 0, b.CreateString("l"),
                                  b.CreateString("d"), 0, b.CreateString("c"), 0, jobs, track_list);
}

// A false flag leaves the vector out, a true one adds it. For indices and snapshots the added
// vector is empty, which lets the tests tell an absent list from an empty one; the file list holds
// the single entry 8.
Offset<quarvex::RecordingTrack> Track(FlatBufferBuilder& b, bool files, bool indices, bool snapshots) {
  auto file_list = files ? b.CreateVector(std::vector<uint64_t>{8}) : 0;
  auto index_list = indices ? b.CreateVectorOfStructs(std::vector<quarvex::Index>{}) : 0;
  auto snapshot_list = snapshots ? b.CreateVectorOfStructs(std::vector<quarvex::DataSnapshot>{}) : 0;
  return quarvex::CreateRecordingTrack(b, 2, 0, 1, 0, false, false, false, 0, file_list, index_list, 0, 0, 0,
                                       snapshot_list);
}

TEST(ConvertersListTest, RecordingsAndTheirTracks) {
  const Body body([](FlatBufferBuilder& b) {
    // The two tracks differ in one point: the first has no snapshot list, the second has an empty
    // one. Both have files and indices, without which they would be refused.
    auto recordings = List<quarvex::Recording>(
        b, {Recording(b, {Track(b, true, true, false), Track(b, true, true, true)})});
    return [=](quarvex::SubscribeResponseBuilder& root) { root.add_recordings(recordings); };
  });
  DecodeBudget budget(body.Size());
  const auto result = ConvertRecordings(*body.Root().recordings(), budget);
  ASSERT_EQ(result.first.code, 0) << result.first.text;
  ASSERT_EQ(result.second.size(), 1u);
  const RECORDING& recording = result.second[0];
  EXPECT_EQ(recording.address, "");  // absent: read as empty
  EXPECT_EQ(recording.retentiontime, 0u);
  EXPECT_EQ(recording.orientation, 0.0);
  // Absent coordinates and an absent active job stay without a value instead of becoming 0, which
  // would be a valid coordinate.
  EXPECT_FALSE(recording.latitude.has_value());
  EXPECT_FALSE(recording.longitude.has_value());
  EXPECT_FALSE(recording.activejob.has_value());
  ASSERT_EQ(recording.jobs.size(), 1u);
  EXPECT_EQ(recording.jobs[0].name, "");
  EXPECT_TRUE(recording.jobs[0].sources.empty());
  ASSERT_EQ(recording.tracks.size(), 2u);
  EXPECT_EQ(recording.tracks[0].token, "");
  // Without a snapshot list the track gets one pair of zeros. With a list that is present but
  // empty, as in the next check, it gets no pair at all. Code that takes the first pair must
  // therefore allow for both shapes.
  EXPECT_EQ(recording.tracks[0].totaltrackdata, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
  EXPECT_TRUE(recording.tracks[1].totaltrackdata.empty());
  EXPECT_EQ(recording.tracks[0].files, std::vector<uint64_t>{8});
  EXPECT_EQ(recording.floats, (std::array<float, 6>{}));
}

// The list is checked recording by recording, and the tracks of one recording are checked before
// the next recording is looked at. The first problem on that path gives the error text.
TEST(ConvertersListTest, RecordingRejectionsReportTheFirstProblem) {
  const struct {
    const char* name;
    // Builds the faulty recording inside the builder of the case. The lambdas in the table capture
    // nothing, so they convert to this plain function pointer.
    Offset<quarvex::Recording> (*make)(FlatBufferBuilder&);
    const char* text;
  } cases[] = {
      {"no tracks", [](FlatBufferBuilder& b) {
         // The job list is present and empty, and the track list is left to its default of absent.
         // The missing track list is thus the one reason for the refusal.
         return quarvex::CreateRecording(b, 1, b.CreateString("s"), b.CreateString("n"), b.CreateString("l"),
                                         b.CreateString("d"), 0, b.CreateString("c"), 0,
                                         List<quarvex::RecordingJob>(b, {}));
       }, "GetRecordingsResponse invalid Recording"},
      {"audio track without indices", [](FlatBufferBuilder& b) { return Recording(b, {Track(b, true, false, false)}); },
       "GetRecordingsResponse invalid RecordingTrack(video)"},
      {"track without files", [](FlatBufferBuilder& b) { return Recording(b, {Track(b, false, true, false)}); },
       "GetRecordingsResponse invalid RecordingTrack(video)"},
      {"no name", [](FlatBufferBuilder& b) { return Recording(b, {}, nullptr); },
       "GetRecordingsResponse invalid Recording"},
  };
  for (const auto& c : cases) {
    const Body body([&](FlatBufferBuilder& b) {
      // The faulty recording comes second, after a good one with an empty track list. The empty
      // result below shows that the good one is discarded too, and the error cannot come from the
      // first element.
      auto recordings = List<quarvex::Recording>(b, {Recording(b, {}), c.make(b)});
      return [=](quarvex::SubscribeResponseBuilder& root) { root.add_recordings(recordings); };
    });
    DecodeBudget budget(body.Size());
    const auto result = ConvertRecordings(*body.Root().recordings(), budget);
    EXPECT_EQ(result.first.code, 4) << c.name;
    EXPECT_EQ(result.first.text, c.text) << c.name;
    EXPECT_TRUE(result.second.empty()) << c.name;
  }
  // A bad track in the first recording is found before the missing name of the second.
  const Body body([](FlatBufferBuilder& b) {
    // If the names of the whole list were checked before the tracks, the text would be "invalid
    // Recording"; the track text shows that the first recording is finished before the second is
    // started.
    auto recordings = List<quarvex::Recording>(b, {Recording(b, {Track(b, true, false, false)}), Recording(b, {}, nullptr)});
    return [=](quarvex::SubscribeResponseBuilder& root) { root.add_recordings(recordings); };
  });
  DecodeBudget budget(body.Size());
  EXPECT_EQ(ConvertRecordings(*body.Root().recordings(), budget).first.text,
            "GetRecordingsResponse invalid RecordingTrack(video)");
}

// The track id is 64 bits wide on the wire and 32 bits wide in the result. 0x100000007 is 2^32 +
// 7, so cutting off the high half leaves 7, and the conversion succeeds without an error.
TEST(ConvertersListTest, SourceTrackIdKeepsItsLow32Bits) {
  const Body body([](FlatBufferBuilder& b) {
    // The tables are built from the inside out, source track, source, job, recording, because a
    // parent can refer only to children that are already finished.
    auto source_track = quarvex::CreateRecordingJobSourceTrack(b, 1, 0x100000007ull);
    auto source = quarvex::CreateRecordingJobSource(b, 2, 9, 3, List<quarvex::RecordingJobSourceTrack>(b, {source_track}));
    auto job = quarvex::CreateRecordingJob(b, 3, 0, true, 0, List<quarvex::RecordingJobSource>(b, {source}));
    // Spelled out instead of using the Recording helper, which makes its own job without sources.
    auto recording = quarvex::CreateRecording(b, 1, b.CreateString("s"), b.CreateString("n"), b.CreateString("l"),
                                              b.CreateString("d"), 0, b.CreateString("c"), 0,
                                              List<quarvex::RecordingJob>(b, {job}), List<quarvex::RecordingTrack>(b, {}));
    auto recordings = List<quarvex::Recording>(b, {recording});
    return [=](quarvex::SubscribeResponseBuilder& root) { root.add_recordings(recordings); };
  });
  DecodeBudget budget(body.Size());
  const auto result = ConvertRecordings(*body.Root().recordings(), budget);
  ASSERT_EQ(result.first.code, 0);
  const RECORDINGJOBSOURCE& source = result.second[0].jobs[0].sources[0];
  EXPECT_EQ(source.value, 9);
  EXPECT_EQ(source.tracks[0].recordingtrackid, 7u);
}

// These converters take a pointer to the list and return the plain result without an error pair,
// so an element they do not keep simply does not appear. One body carries the different lists in
// separate root fields.
TEST(ConvertersListTest, NestedTablesOfTheState) {
  const Body body([](FlatBufferBuilder& b) {
    // The three lists hold 8, 10 and 12 so that a mix-up shows. On the wire the values lie between
    // the two token lists: 8 goes to tokens1, 10 to values and 12 to tokens2.
    auto output = quarvex::CreateEventActionOutput(b, 1, 0, b.CreateVector(std::vector<uint64_t>{8}),
                                                   b.CreateVector(std::vector<uint32_t>{10}),
                                                   b.CreateVector(std::vector<uint64_t>{12}));
    auto actions = List<quarvex::EventAction>(
        b, {quarvex::CreateEventAction(b, 1, 0, 0, List<quarvex::EventActionOutput>(b, {output}))});
    // The first source has an options table with just its fourth field set, a range of 1, 2, 3.
    // The second has no options table at all, and its options must still be readable, with the
    // fields empty.
    auto sources = List<quarvex::MediaVideoSource>(
        b, {quarvex::CreateMediaVideoSource(b, 1, 2, 0, 0,
                                            quarvex::CreateMediaVideoSourceOptions(b, 0, 0, 0, quarvex::CreateRange(b, 1, 2, 3))),
            quarvex::CreateMediaVideoSource(b, 2)});
    auto displays = List<quarvex::Display>(b, {quarvex::CreateDisplay(b, 7, b.CreateString("d"))});
    // These are FlatBuffers structs, handed over by pointer and copied into the table, so they
    // need to live only until the output is created. 21.5 is exact in binary, so it still equals
    // the literal after widening from float.
    const quarvex::OptionalFloat temperature(21.5f);
    const quarvex::OptionalBool override_on(true);
    auto outputs = List<quarvex::ShellyDeviceOutput>(b, {quarvex::CreateShellyDeviceOutput(b, 1, true, &temperature, &override_on),
                                                         quarvex::CreateShellyDeviceOutput(b, 2)});
    auto shelly = List<quarvex::ShellyDevice>(
        b, {quarvex::CreateShellyDevice(b, 1, b.CreateString("src"), 0, 0, false, 0, outputs)});
    // This address has a value but no text. It is used twice, as the interface's single address
    // and as the first list element; two offsets to one finished table are valid.
    auto no_text = quarvex::CreateNetworkInterfaceAddress(b, 0, 8);
    auto with_text = quarvex::CreateNetworkInterfaceAddress(b, b.CreateString("10.1.1.1"), 16);
    auto interfaces = List<quarvex::NetworkInterface>(
        b, {quarvex::CreateNetworkInterface(b, 1, 0, 0, false, false, false, false, 0, false, no_text, 0, false, 0,
                                            List<quarvex::NetworkInterfaceAddress>(b, {no_text, with_text}))});
    return [=](quarvex::SubscribeResponseBuilder& root) {
      root.add_eventactions(actions);
      root.add_mediavideosources(sources);
      root.add_displays(displays);
      root.add_shellydevices(shelly);
      root.add_networkinterfaces(interfaces);
    };
  });
  DecodeBudget budget(body.Size());
  const auto& root = body.Root();

  const auto actions = ConvertEventActions(root.eventactions(), budget);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_TRUE(actions[0].enabled);  // the table's default
  const EVENTACTIONOUTPUT& output = actions[0].eventactionoutputs[0];
  EXPECT_EQ(output.tokens1, std::vector<uint64_t>{8});
  EXPECT_EQ(output.tokens2, std::vector<uint64_t>{12});
  EXPECT_EQ(output.values, std::vector<uint32_t>{10});

  const auto sources = ConvertMediaVideoSources(root.mediavideosources(), budget);
  ASSERT_EQ(sources.size(), 2u);
  const MEDIAVIDEOENCODEROPTIONS& options = sources[0].options;
  // Just range2 may be set. Checking the neighbours as well catches a range read from the wrong
  // field.
  EXPECT_FALSE(options.options1 || options.range1 || options.options2 || options.options3 || options.range3);
  ASSERT_TRUE(options.range2.has_value());
  EXPECT_EQ(options.range2->value3, 3);
  EXPECT_FALSE(sources[1].options.options1 || sources[1].options.range2);

  const auto displays = ConvertDisplays(root.displays(), budget);
  ASSERT_EQ(displays.size(), 1u);
  // Two fields are enough for a display to be kept; what is missing reads as 0, an empty string
  // and an empty list.
  EXPECT_EQ(displays[0].identifier, 0u);
  EXPECT_EQ(displays[0].statemessage, "");
  EXPECT_TRUE(displays[0].layouts.empty());

  const auto shelly = ConvertShellyDevices(root.shellydevices(), budget);
  ASSERT_EQ(shelly.size(), 1u);
  ASSERT_EQ(shelly[0].outputs.size(), 2u);
  // Comparing the optional itself with a value is false when it is empty, so one check covers both
  // presence and content. For `override` it also keeps a stored false apart from no value.
  EXPECT_TRUE(shelly[0].outputs[0].temperature == 21.5);
  EXPECT_TRUE(shelly[0].outputs[0].override == true);
  EXPECT_FALSE(shelly[0].outputs[1].temperature.has_value());
  EXPECT_FALSE(shelly[0].outputs[1].override.has_value());

  const auto interfaces = ConvertNetworkInterfaces(root.networkinterfaces(), budget);
  ASSERT_EQ(interfaces.size(), 1u);
  // Without its text the address counts as absent, so its value 8 is dropped too and reads as 0.
  // In the list the same address is left out, and one of the two elements remains.
  EXPECT_EQ(interfaces[0].address1.text, "");
  EXPECT_EQ(interfaces[0].address1.value, 0);
  ASSERT_EQ(interfaces[0].addresses.size(), 1u);
  EXPECT_EQ(interfaces[0].addresses[0].text, "10.1.1.1");
}

// The presence of the table decides, not its content: a table without fields gives a value with
// zeros and empty lists, a null pointer gives no value.
TEST(ConvertersListTest, CodecOptionsOfAnEmptyTableHaveAValue) {
  FlatBufferBuilder b;
  // The options table is the root here, so Body, which wraps a SubscribeResponse, does not fit.
  // `options` points into the builder's buffer, which stays alive to the end of the test.
  b.Finish(quarvex::CreateH264Options(b));
  const auto* options = flatbuffers::GetRoot<quarvex::H264Options>(b.GetBufferPointer());
  DecodeBudget budget(b.GetSize());
  const auto converted = ConvertMediaCodecOptions(options, budget);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->value1, 0);
  EXPECT_TRUE(converted->list1.empty());
  EXPECT_FALSE(ConvertMediaCodecOptions(nullptr, budget).has_value());
  EXPECT_FALSE(ConvertMediaRange(nullptr).has_value());
}

TEST(ConvertersListTest, AliasedElementsExhaustTheDecodeBudget) {
  // 100,000 offsets to one file whose path is 1 KiB: about 400 KB of body, 100 MB of copies.
  const Body body([](FlatBufferBuilder& b) {
    // The file is created once and its offset repeated, so another element costs the body 4 bytes
    // but costs the converter a copy of the 1,024-character path.
    auto file = quarvex::CreateFile(b, 1, b.CreateString(std::string(1024, 'p')), b.CreateString("/"));
    auto files = b.CreateVector(std::vector<Offset<quarvex::File>>(100000, file));
    return [=](quarvex::SubscribeResponseBuilder& root) { root.add_files(files); };
  });
  DecodeBudget budget(body.Size());
  // Running out of budget is an exception, not an error pair like a bad element, so whoever calls
  // the converter has to catch it.
  EXPECT_THROW(ConvertFiles(*body.Root().files(), budget), DecodeBudgetExceeded);

  // The same list without aliasing fits easily.
  const Body honest([](FlatBufferBuilder& b) {
    std::vector<Offset<quarvex::File>> elements;
    for (int i = 0; i < 1000; ++i) {
      // CreateString writes a new copy at each call, so this body really contains its 1,000 paths,
      // about 1 MB, and the copies are of the same order as the body. The first file has token 0
      // and is kept as well.
      elements.push_back(quarvex::CreateFile(b, i, b.CreateString(std::string(1024, 'p')), b.CreateString("/")));
    }
    auto files = b.CreateVector(elements);
    return [=](quarvex::SubscribeResponseBuilder& root) { root.add_files(files); };
  });
  // A fresh budget, since the first was spent by the aliased list and was sized for another body.
  DecodeBudget enough(honest.Size());
  EXPECT_EQ(ConvertFiles(*honest.Root().files(), enough).second.size(), 1000u);
}

}  // namespace
}  // namespace quarvex::client
