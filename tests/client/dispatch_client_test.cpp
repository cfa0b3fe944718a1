// The dispatch on the real client: replies complete the pending requests through the I/O
// context, events reach the client's callbacks, dropped frames leave everything as it was.

#include <gtest/gtest.h>

#include <boost/smart_ptr/make_shared.hpp>

#include "client/client.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/state_bodies.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client {
namespace {

using testing::Bytes;

// Opens the dispatch entry and two tables; a request only takes the next sequence number.
class TestClient : public testing::RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  using Client::HandleMessage;
  using Client::keepaliverequests_;
  using Client::subscriberequests_;

  // Passes Request a send step that only advances sequence_, so nothing goes out. On a new client
  // the first call waits for sequence 1 and the second for sequence 2, which are the numbers the
  // tests answer with.
  template <typename T>
  boost::unique_future<T> Issue(PendingRequests<T>& table) {
    return Request(table, [this] { ++sequence_; });
  }

  // An empty body goes in as a null pointer with size 0, so tests that pass Bytes{} also cover the
  // null case.
  void Receive(bool error, bool compressed, uint16_t message, uint16_t sequence, const Bytes& body) {
    HandleMessage(error, compressed, static_cast<quarvex::Message>(message), sequence,
                  body.empty() ? nullptr : reinterpret_cast<const char*>(body.data()), body.size());
  }
};

class DispatchClientTest : public ::testing::Test {
 protected:
  // Must stay above client_: the client is constructed with this context, and members are
  // destroyed in reverse order, so the client goes first.
  boost::asio::io_context io_;
  boost::shared_ptr<TestClient> client_ = boost::make_shared<TestClient>(io_, nullptr);
};

TEST_F(DispatchClientTest, SubscribeReplyCompletesItsRequestWithTheState) {
  auto first = client_->Issue(client_->subscriberequests_);
  auto second = client_->Issue(client_->subscriberequests_);
  // Answers sequence 2 while sequence 1 is still waiting, so a table that completed its oldest
  // entry would make the wrong future ready.
  client_->Receive(false, true, 37, 2, testing::Deflate(testing::BuildSubscribeBody()));
  EXPECT_FALSE(second.is_ready());  // handed over through the context, never inline
  io_.poll();
  ASSERT_TRUE(second.is_ready());
  EXPECT_FALSE(first.is_ready());
  // get() takes the value out of the future and works once, so the state is kept in a local for
  // the checks below.
  const SUBSCRIBERESPONSE state = second.get();
  ASSERT_EQ(state.error.code, 0) << state.error.text;
  ASSERT_EQ(state.serverlogmessages.size(), 2u);
  EXPECT_EQ(state.serverlogmessages[0].message, "line 1");
  EXPECT_EQ(state.serverlogmessages[1].message, "line 3");
  // Two issued less one answered leaves the entry of `first`.
  EXPECT_EQ(client_->subscriberequests_.Size(), 1u);
}

TEST_F(DispatchClientTest, ErrorReplyCompletesWithTheServerError) {
  auto future = client_->Issue(client_->keepaliverequests_);
  client_->Receive(true, false, 27, 1, testing::ErrorBody(3, "busy"));
  io_.poll();
  ASSERT_TRUE(future.is_ready());
  const KEEPALIVERESPONSE response = future.get();
  EXPECT_EQ(response.error.code, 3);
  EXPECT_EQ(response.error.text, "busy");
}

TEST_F(DispatchClientTest, ServerLogAndGoodbyeReachTheCallbacks) {
  client_->Receive(false, false, 8039, 0, testing::LogBody(5, 2, "first"));
  // The error bit alone drops this event; its body is as good as its neighbours'. The goodbye with
  // the error bit is dropped too, so five frames leave three lines.
  client_->Receive(true, false, 8039, 0, testing::LogBody(6, 2, "error bit"));
  client_->Receive(false, false, 8039, 0, testing::LogBody(7, 9, "second"));
  client_->Receive(true, false, 8006, 0, Bytes{});
  client_->Receive(false, false, 8006, 0, Bytes{});
  const std::vector<std::string> expected = {"ServerLogMessage time=5 severity=2 message=\"first\"",
                                             "ServerLogMessage time=7 severity=9 message=\"second\"", "Goodbye"};
  EXPECT_EQ(client_->Events(), expected);
}

TEST_F(DispatchClientTest, DroppedFramesCompleteNothingAndDisconnectNothing) {
  auto future = client_->Issue(client_->keepaliverequests_);
  // Each frame carries sequence 1, the number the pending keepalive waits for, so one that was
  // wrongly taken for its reply would show as a completed future.
  for (const uint16_t message : {59, 86, 137, 7999, 8055, 8152}) client_->Receive(false, false, message, 1, Bytes{});
  // Message and sequence fit the pending request. A body that cannot be inflated still gives no
  // error completion: the request goes on waiting.
  client_->Receive(false, true, 27, 1, Bytes{1, 2, 3});  // cannot be inflated
  io_.poll();
  EXPECT_FALSE(future.is_ready());
  EXPECT_EQ(client_->keepaliverequests_.Size(), 1u);
  EXPECT_TRUE(client_->Events().empty());
  EXPECT_EQ(client_->Disconnects(), 0);
  // The same request now completes with code 0, so the dropped frames neither removed nor damaged
  // its entry.
  client_->Receive(false, false, 27, 1, Bytes{});
  io_.poll();
  ASSERT_TRUE(future.is_ready());
  EXPECT_EQ(future.get().error.code, 0);
}

}  // namespace
}  // namespace quarvex::client
