// The event callbacks as the client declares them, seen through the recording test double:
// every callback is declared in list order and records one line, and the double renders
// each kind of argument readably.
#include "client/client_events.h"
#include "client/event_kinds.h"

#include <string>
#include <type_traits>
#include <vector>

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/recording_client/recording_client.h"

namespace quarvex::client {
namespace {

using testing::RecordingClient;

// Calls one callback through the client's interface with every argument value-initialised.
template <typename... Arguments>
void CallWithDefaults(Client& client, void (Client::*callback)(Arguments...)) {
  (client.*callback)(std::remove_cvref_t<Arguments>{}...);
}

// The routing's event list and the callbacks agree: every routed number is the number of the
// callback of the same name, and every callback that an event calls has its row.
namespace event_numbers {
#define QUARVEX_CALLBACK_NUMBER(Callback, event, parameters, arguments) constexpr int Callback = event;
QUARVEX_CLIENT_EVENTS(QUARVEX_CALLBACK_NUMBER, QUARVEX_CALLBACK_NUMBER)
#undef QUARVEX_CALLBACK_NUMBER
// The two events whose callbacks the client names otherwise.
constexpr int Entry102Changed = StatusNotification;
constexpr int GlobalMessage = TextNotification;
}  // namespace event_numbers
#define QUARVEX_CHECK_EVENT_ROW(number, Name) \
  static_assert(event_numbers::Name == (number), #Name " is routed under another number than its callback's");
QUARVEX_EVENT_KINDS(QUARVEX_CHECK_EVENT_ROW)
#undef QUARVEX_CHECK_EVENT_ROW
#define QUARVEX_COUNT_ROW(number, Name) +1
constexpr int kEventRows = 0 QUARVEX_EVENT_KINDS(QUARVEX_COUNT_ROW);
#undef QUARVEX_COUNT_ROW
#define QUARVEX_COUNT_CALLED(Callback, event, parameters, arguments) +((event) != 0 ? 1 : 0)
constexpr int kCallbacksOfEvents = 0 QUARVEX_CLIENT_EVENTS(QUARVEX_COUNT_CALLED, QUARVEX_COUNT_CALLED);
#undef QUARVEX_COUNT_CALLED
static_assert(kEventRows == kCallbacksOfEvents, "an event callback has no routing row, or a row has no callback");

class ClientEventsTest : public ::testing::Test {
 protected:
  boost::asio::io_context io_;
  boost::shared_ptr<RecordingClient> recorder_ = boost::make_shared<RecordingClient>(io_, nullptr);
  Client& client_ = *recorder_;
};

TEST_F(ClientEventsTest, EveryCallbackRecordsOneLineInListOrder) {
  std::vector<std::string> names;
#define QUARVEX_CALL_EVENT(Callback, event, parameters, arguments) \
  names.push_back(#Callback);                                      \
  CallWithDefaults(client_, &Client::Callback);
  QUARVEX_CLIENT_EVENTS(QUARVEX_CALL_EVENT, QUARVEX_CALL_EVENT)
#undef QUARVEX_CALL_EVENT

  ASSERT_EQ(names.size(), 150u);
  const std::vector<std::string> lines = recorder_->Lines();
  ASSERT_EQ(lines.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), names[i]);
  }
  EXPECT_EQ(recorder_->Events().size(), 149u);  // all but MessageReceived
  EXPECT_EQ(lines[9], "Disconnected");
}

TEST_F(ClientEventsTest, ArgumentsAreRenderedByKind) {
  const uint8_t signature[] = {0x0a, 0xb0};
  const uint32_t offsets[] = {0, 4};
  const uint8_t payload[] = {1, 2, 3};
  uint8_t cqt[64] = {};
  cqt[63] = 0xff;

  client_.APIChanged("k\"1", true, quarvex::APIState{2}, "run\n");
  client_.H264Frame(7, 1, 2, true, 99, -5, 0.5f, signature, 2, offsets, 2, payload, 3);
  client_.JPEGFrame(7, 1, 2, 3, 4, 0.25f, nullptr, 0, 8, 9, 1, 50, 80, 60, nullptr, cqt, payload, 0);
  client_.ShellyDeviceOutputStateChanged(3, -1, true, boost::none, true);
  client_.GuiOrderChanged({{1, 2}}, {}, {{3, 4}, {5, 6}}, {});
  client_.ScheduleAdded(0, 8, "night", {true, false}, false);
  client_.MessageReceived(quarvex::Message{27}, 12);
  client_.LocationChanged(5, boost::none);

  const std::vector<std::string> expected = {
      R"(APIChanged key="k\"1" enabled=true state=2 statemessage="run\x0a")",
      "H264Frame token=7 requestindex=1 codecindex=2 marker=true timestamp=99 sequence=-5 progress=0.5 "
      "signature=0ab0 signaturesize=2 offsets=[0, 4] offsetcount=2 payload=010203 payloadsize=3",
      "JPEGFrame token=7 requestindex=1 codecindex=2 timestamp=3 sequence=4 progress=0.25 signature=null "
      "signaturesize=0 restartinterval=8 typespecific=9 type=1 q=50 width=80 height=60 lqt=null cqt=" +
          std::string(126, '0') + "ff payload= payloadsize=0",
      "ShellyDeviceOutputStateChanged shellydevicetoken=3 id=-1 state=true temperature=none override=true",
      "GuiOrderChanged recordingsorder=[(1, 2)] mapsorder=[] displaysorder=[(3, 4), (5, 6)] shellydevicesorder=[]",
      R"(ScheduleAdded nodetoken=0 scheduletoken=8 name="night" schedule=[true, false] state=false)",
      "MessageReceived message=27 size=12",
      "LocationChanged time=5 latlong=none",
  };
  EXPECT_EQ(recorder_->Lines(), expected);
}

TEST_F(ClientEventsTest, DisconnectIsCountedAndReachesTheClient) {
  client_.Disconnect();
  client_.Disconnect();
  EXPECT_EQ(recorder_->Disconnects(), 2);
  EXPECT_TRUE(recorder_->Lines().empty());  // Disconnect is an operation, not an event
}

}  // namespace
}  // namespace quarvex::client
