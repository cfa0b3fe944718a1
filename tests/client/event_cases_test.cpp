// Every table event through the client's dispatch: a realistic body reaches its callback
// with its arguments (as the recording test double writes them), and the same body with the
// error bit, a body that does not verify and a body without a needed field reach nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/event_cases.h"
#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/event_bodies.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::EventBody;
using testing::EventBodies;

// Feeds raw bytes to HandleMessage as an uncompressed frame with sequence 0, while the inherited
// recorder turns the callbacks that follow into text lines.
class EventClient : public testing::RecordingClient {
 public:
  using RecordingClient::RecordingClient;

  void Handle(bool error, uint16_t message, const Bytes& body) {
    // An empty body goes in as a null pointer with size 0, so the dispatch is also run without any
    // buffer behind it.
    HandleMessage(error, false, static_cast<quarvex::Message>(message), 0,
                  body.empty() ? nullptr : reinterpret_cast<const char*>(body.data()), body.size());
  }
};

class EventCasesTest : public ::testing::Test {
 protected:
  // Clearing first makes the returned lines those of this one call. The tests dispatch many times
  // on the same client_, and without it an earlier event would make a dropped one look delivered.
  std::vector<std::string> Dispatch(bool error, uint16_t message, const Bytes& body) {
    client_->Clear();
    client_->Handle(error, message, body);
    return client_->Events();
  }

  // io_ must stay declared before client_: members are initialised in this order and destroyed in
  // reverse, so the context exists when the client is built from it and outlives the fixture's
  // pointer to it.
  boost::asio::io_context io_;
  boost::shared_ptr<EventClient> client_ = boost::make_shared<EventClient>(io_, nullptr);
};

// A body whose root offset points far past its end.
Bytes RootOutside(Bytes body) {
  // The root offset is little-endian, so these two bytes set its low half to 0xfff0, or 65520; the
  // upper half stays as it was. The body needs at least two bytes. It is taken by value, so the
  // caller's row is left intact for the next check.
  body[0] = 0xf0;
  body[1] = 0xff;
  return body;
}

TEST_F(EventCasesTest, EveryEventReachesItsCallbackAndOnlyAReadableOneDoes) {
  for (const EventBody& event : EventBodies()) {
    SCOPED_TRACE(event.number);
    // Comparing with a one-element vector checks the arguments and also that no second callback
    // ran.
    EXPECT_EQ(Dispatch(false, event.number, event.body), std::vector<std::string>{event.line});
    if (event.number == 8119) continue;  // the system time ignores the error bit and any body
    EXPECT_TRUE(Dispatch(true, event.number, event.body).empty()) << "error bit";
    if (event.number == 8006) continue;  // the goodbye reads no body
    EXPECT_TRUE(Dispatch(false, event.number, RootOutside(event.body)).empty()) << "root outside";
    // Eleven zero bytes give a root offset of 0, which the FlatBuffers verifier rejects.
    EXPECT_TRUE(Dispatch(false, event.number, Bytes(11, 0)).empty()) << "11 bytes";
    // A row with an empty without_needed has no such variant to try, and sending the empty body
    // would only repeat a verification failure.
    if (!event.without_needed.empty()) {
      EXPECT_TRUE(Dispatch(false, event.number, event.without_needed).empty()) << "without a needed field";
    }
  }
}

TEST_F(EventCasesTest, EveryNonStreamEventHasARow) {
  std::vector<uint16_t> numbers;
  for (const EventBody& event : EventBodies()) numbers.push_back(event.number);
  std::vector<uint16_t> expected;
// The list macro applies this to each of its numbers. The semicolon belongs here because the
// invocation below adds none.
#define QUARVEX_EXPECT_ROW(number) expected.push_back(number);
  // The vectors are compared in order, so a missing, repeated or misplaced row in EventBodies()
  // fails, and a new event in the list needs a row at the same position.
  QUARVEX_TABLE_EVENTS(QUARVEX_EXPECT_ROW)
#undef QUARVEX_EXPECT_ROW
  EXPECT_EQ(numbers, expected);
}

TEST_F(EventCasesTest, BodilessEventsRunWhateverTheyCarry) {
  EXPECT_EQ(Dispatch(false, 8006, Bytes{0xff, 0x13}), std::vector<std::string>{"Goodbye"});
  EXPECT_EQ(Dispatch(true, 8119, Bytes{1, 2, 3, 4, 5}), std::vector<std::string>{"SystemTimeChanged"});
}

TEST_F(EventCasesTest, HardwareStatisticsSkipOnlyDisksAndGpusWithoutTheirNames) {
  flatbuffers::FlatBufferBuilder b;
  // The middle disk has an id but no name, so a correct result has two entries, with id-c moved up
  // to index 1 and no blank record between them.
  std::vector<flatbuffers::Offset<quarvex::DiskStat>> disks = {
      quarvex::CreateDiskStatDirect(b, "sda", 1.0, 2.0, 3.0, "id-a", 2),
      quarvex::CreateDiskStatDirect(b, nullptr, 1.0, 2.0, 3.0, "id-b", 2),
      quarvex::CreateDiskStatDirect(b, "sdc", 1.0, 2.0, 3.0, "id-c", 2)};
  // The first GPU lacks its name although it has a uuid. The last value of the second is
  // 4294967301, which needs 33 bits; the record is expected to hold 5, its low 32 bits.
  std::vector<flatbuffers::Offset<quarvex::GPUStat>> gpus = {
      quarvex::CreateGPUStatDirect(b, "uuid", nullptr, 1, 2, 3, 4, 5),
      quarvex::CreateGPUStatDirect(b, "uuid", "gpu", 1, 2, 3, 4, (uint64_t{1} << 32) + 5)};
  const Bytes body = testing::Finish(b, quarvex::CreateHardwareStatsDirect(b, 7, &disks, 0.5, 8, 9, &gpus));
  // Keeps the decoded records themselves instead of text lines, so single fields can be checked.
  // The using-declaration makes HandleMessage callable from the test body.
  struct Capture : testing::RecordingClient {
    using RecordingClient::RecordingClient;
    using Client::HandleMessage;
    void HardwareStats(uint64_t, const std::vector<quarvex::DISKSTAT>& diskstats, double, uint64_t, uint64_t,
                       const std::vector<quarvex::GPUSTAT>& gpustats) override {
      // Inside the struct, disks and gpus are its own members, not the offset vectors of the same
      // names in the enclosing test.
      disks = diskstats;
      gpus = gpustats;
    }
    std::vector<quarvex::DISKSTAT> disks;
    std::vector<quarvex::GPUSTAT> gpus;
  };
  auto capture = boost::make_shared<Capture>(io_, nullptr);
  capture->HandleMessage(false, false, static_cast<quarvex::Message>(8011), 0,
                         reinterpret_cast<const char*>(body.data()), body.size());
  ASSERT_EQ(capture->disks.size(), 2u);
  // The record holds the id in text1 and the name in text2, the reverse of their order in the call
  // that built the disk.
  EXPECT_EQ(capture->disks[0].text1, "id-a");
  EXPECT_EQ(capture->disks[0].text2, "sda");
  EXPECT_EQ(capture->disks[1].text1, "id-c");
  ASSERT_EQ(capture->gpus.size(), 1u);
  EXPECT_EQ(capture->gpus[0].value5, 5);
}

TEST_F(EventCasesTest, DisplayStateDefaultsWithoutItsTableAndAnEmptyMessageWithout) {
  flatbuffers::FlatBufferBuilder b;
  // Only the display token is set, so the nested state table is absent: identifier and state read
  // 0 and the message becomes the text of state 0.
  const Bytes bare = testing::Finish(b, quarvex::CreateDisplayStateChanged(b, 3));
  EXPECT_EQ(Dispatch(false, 8109, bare),
            std::vector<std::string>{"DisplayStateChanged displaytoken=3 identifier=0 state=0 "
                                     "statemessage=\"Disconnected\" layouts=[] activelayouttoken=0"});
  // A finished builder cannot take another root without being cleared, so the second body gets its
  // own. Here the state table is present but has no message, which gives an empty text and not
  // "Disconnected".
  flatbuffers::FlatBufferBuilder c;
  const Bytes silent =
      testing::Finish(c, quarvex::CreateDisplayStateChanged(c, 3, quarvex::CreateDisplayStateDirect(c, 4, 7)));
  EXPECT_EQ(Dispatch(false, 8109, silent),
            std::vector<std::string>{"DisplayStateChanged displaytoken=3 identifier=4 state=7 statemessage=\"\" "
                                     "layouts=[] activelayouttoken=0"});
}

TEST_F(EventCasesTest, AnEventOverItsDecodeBudgetIsDropped) {
  // One string shared by a million offsets: a small body that asks for gigabytes of copies.
  flatbuffers::FlatBufferBuilder b;
  const auto text = b.CreateString(std::string(4096, 'x'));
  // The 4096-byte string is written once and the 300000 offsets take four bytes each, about 1.2 MB
  // in all. Copying the string for each offset would take 300000 x 4096 bytes, about 1.2 GB.
  std::vector<flatbuffers::Offset<flatbuffers::String>> many(300000, text);
  const Bytes body = testing::Finish(b, quarvex::CreateOpenStreetMapBaseUrisChangedDirect(b, &many));
  EXPECT_TRUE(Dispatch(false, 8076, body).empty());
}

TEST_F(EventCasesTest, ALayoutOverItsDecodeBudgetIsDropped) {
  // `count` offsets to one window of 1000 offsets to one view. At 900 windows, 8 kB that
  // verify (fewer than a million tables) ask for 22 MB of records. The layout events read
  // through the budgeted converter of the server state, not the unbudgeted
  // quarvex::UnpackLayout, which would copy them all.
  const auto layout_added = [](size_t count) {
    flatbuffers::FlatBufferBuilder b;
    // Built from the inside out, since FlatBuffers does not allow a child to be started while its
    // parent table is open.
    const auto view = quarvex::CreateLayoutView(b, 1, 2, 3, 4, 5, 6);
    const auto views = b.CreateVector(std::vector<flatbuffers::Offset<quarvex::LayoutView>>(1000, view));
    const auto window = quarvex::CreateLayoutWindow(b, 7, true, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, views);
    const auto windows = b.CreateVector(std::vector<flatbuffers::Offset<quarvex::LayoutWindow>>(count, window));
    return testing::Finish(b, quarvex::CreateLayoutAdded(b, quarvex::CreateLayout(b, 8, b.CreateString("Wall"), windows)));
  };
  // The same shape with 9 windows unpacks to 9000 views and must be delivered. This shows that the
  // 900-window layout, with 900000 views, is dropped for its size and not for how it is built.
  EXPECT_EQ(Dispatch(false, 8068, layout_added(9)).size(), 1u);
  EXPECT_TRUE(Dispatch(false, 8068, layout_added(900)).empty());
}

}  // namespace
}  // namespace quarvex::client
