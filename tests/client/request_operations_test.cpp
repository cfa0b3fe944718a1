// Request operations end to end against the fake server: the bytes on the wire, the
// numbering, the matching of replies, the callback handles and the time-out.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include "client/schema/common_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/server_settings_generated.h"
#include "support/dispatch_client/state_bodies.h"
#include "tests/client/connection_fixture.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

// Builds a finished ErrorResponse body. The text is an argument, so it is written before the table
// is started, as FlatBuffers needs: a string can't be made while a table is open. The result is a
// copy because the builder's buffer goes away with the function.
Bytes ErrorBody(uint16_t code, const std::string& text) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(quarvex::CreateErrorResponse(builder, code, builder.CreateString(text)));
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// The bytes the client wrote after its upgrade request.
Bytes FrameBytes(const quarvex::test::ConnectionRecord& record) {
  // The record's `received` starts with the upgrade request, so its length is the offset of the
  // first frame. At least that many bytes must have arrived; with nothing after them the result is
  // empty.
  return Bytes(record.received.begin() + static_cast<std::ptrdiff_t>(record.upgrade_request.size()),
               record.received.end());
}

TEST_F(ConnectionTest, KeepAliveIsTheHeaderAlone) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  client_->KeepAlive();
  // The wait counts every byte of the connection, so the 12 of the header are added to the length
  // of the upgrade request. Without it the comparison could run before the frame has arrived.
  ASSERT_TRUE(server_.WaitForBytes(0, server_.Connection(0).upgrade_request.size() + 12));
  // Eight zero bytes for body size and flags, then two little-endian 16-bit numbers: message 0x1b
  // = 27 and sequence 1, the first of the connection.
  EXPECT_EQ(FrameBytes(server_.Connection(0)), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x1b, 0, 1, 0}));
}

TEST_F(ConnectionTest, SubscribeCarriesTheVersion) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // Takes sequence 1, so the Subscribe must carry 2: the numbering runs across the kinds of
  // request and doesn't start again for each. Its 12 bytes also stand before the Subscribe on the
  // wire.
  client_->KeepAlive();
  client_->Subscribe(utility::Version(1, 44, 0));
  const std::optional<Frame> frame = server_.WaitForFrame(kSubscribeMessage);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->sequence, 2);
  EXPECT_EQ(frame->flags, 0u);
  // Root offset 12, padding, vtable (size 6, table size 16, field at 4), table: soffset
  // back to the vtable, then the struct at voffset 4: major 1, minor 44, build 0.
  const Bytes body = {0x0c, 0, 0, 0, 0, 0, 6, 0, 0x10, 0, 4, 0, 6,    0, 0, 0,
                      0x01, 0, 0, 0, 0x2c, 0, 0, 0, 0,    0, 0, 0};
  EXPECT_EQ(quarvex::test::HexDump(frame->body), quarvex::test::HexDump(body));
  const Bytes wire = FrameBytes(server_.Connection(0));
  // The KeepAlive's header, the Subscribe's header and a body of 28 bytes: 52 in all, with nothing
  // between or behind them. The assertion also keeps the iterators below inside the buffer.
  ASSERT_EQ(wire.size(), 12u + 12u + body.size());
  EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 24),
            quarvex::test::EncodeHeader(static_cast<uint32_t>(body.size()), 0, kSubscribeMessage, 2));
}

TEST_F(ConnectionTest, RepliesCompleteTheRequestsOfTheirSequence) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  std::vector<boost::unique_future<KEEPALIVERESPONSE>> replies;
  for (int i = 0; i < 3; ++i) replies.push_back(client_->KeepAlive());
  // No automatic reply is registered in this test, so the three requests stay open until the
  // frames below are sent by hand.
  ASSERT_TRUE(server_.WaitForFrameCount(3));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(server_.Frames()[i].sequence, i + 1);
  // Out of order, each an error reply whose code names the sequence it answers.
  for (uint16_t sequence : {3, 1, 2}) {
    // The error flag goes with an ErrorResponse body. Sequence 3 is answered first, with code 103
    // and "for 3", so a client that matched replies by arrival would give that error to the first
    // future.
    server_.Send(Frame{kKeepAliveMessage, sequence, ErrorBody(100 + sequence, "for " + std::to_string(sequence)),
                       quarvex::test::kFlagError});
  }
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(WaitReady(replies[i]));
    const KEEPALIVERESPONSE response = replies[i].get();
    // The future at index i belongs to sequence i + 1, hence 101 + i: the first must hold 101
    // although its reply was sent second.
    EXPECT_EQ(response.error.code, 101 + i);
    EXPECT_EQ(response.error.text, "for " + std::to_string(i + 1));
  }
}

TEST_F(ConnectionTest, SubscribeReplyWithTheServerState) {
  // Registered before the connect, so the answer is in place when the request arrives.
  server_.Reply(kSubscribeMessage, quarvex::client::testing::BuildSubscribeBody());
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<SUBSCRIBERESPONSE> reply = client_->Subscribe(utility::Version(1, 44, 0));
  ASSERT_TRUE(WaitReady(reply));
  const SUBSCRIBERESPONSE response = reply.get();
  EXPECT_EQ(response.error.code, 0) << response.error.text;
}

TEST_F(ConnectionTest, CallbackRunsOnceWithTheResponse) {
  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  int calls = 0;
  // Starts below zero so that an elapsed time of exactly 0 still differs from one that was never
  // written.
  std::chrono::nanoseconds elapsed{-1};
  // The handle is weak: holding it doesn't keep the request's block alive, and it can be asked
  // about after the request has ended.
  boost::weak_ptr<ConnectionBlock> handle =
      client_->KeepAlive([&](std::chrono::nanoseconds time, const KEEPALIVERESPONSE& response) {
        ++calls;
        elapsed = time;
        EXPECT_EQ(response.error.code, 0);
      });
  EXPECT_TRUE(IsCallbackPending(handle));
  ASSERT_TRUE(server_.Await([&] { return calls == 1; }));
  EXPECT_GE(elapsed.count(), 0);
  EXPECT_FALSE(IsCallbackPending(handle));
  // Cancelling after the callback has run must do nothing: the count stays at 1.
  CancelCallback(handle);
  EXPECT_EQ(calls, 1);
}

TEST_F(ConnectionTest, CancelledCallbackNeverRunsButTheRequestEnds) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  int calls = 0;
  boost::weak_ptr<ConnectionBlock> handle =
      client_->Subscribe(utility::Version(1, 44, 0), [&](std::chrono::nanoseconds, const SUBSCRIBERESPONSE&) { ++calls; });
  // The request must have reached the server before the cancel, so that the cancel meets a request
  // that is already waiting for its reply. The frame also yields the sequence that the late reply
  // has to carry.
  const std::optional<Frame> request = server_.WaitForFrame(kSubscribeMessage);
  ASSERT_TRUE(request);
  CancelCallback(handle);
  EXPECT_FALSE(IsCallbackPending(handle));
  server_.Send(Frame{kSubscribeMessage, request->sequence, quarvex::client::testing::BuildSubscribeBody()});
  // The KeepAlive behind it is answered later on the same connection: once it is, the
  // Subscribe reply has been handled too.
  server_.Reply(kKeepAliveMessage, Bytes{});
  boost::unique_future<KEEPALIVERESPONSE> after = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(after));
  // Runs the handlers that are ready now, so a callback that was queued but not yet run would
  // still show in `calls`.
  io_.poll();
  EXPECT_EQ(calls, 0);
  // Nothing owns the block any more: a cancelled callback still lets the reply end and free the
  // request.
  EXPECT_TRUE(handle.expired());
}

// The first unanswered request times out with 11 and disconnects; the disconnect fails the
// other with 10, and the aborted read reports the connection lost once.
TEST_F(ConnectionTest, UnansweredRequestTimesOutAndDisconnects) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  const int connectdisconnects = client_->Disconnects();  // Connect disconnects first
  // Made first, so it is the one to time out. Both kinds have the same time-out in the request
  // list, so the order of the calls decides which future gets 11 and which gets 10.
  boost::unique_future<KEEPALIVERESPONSE> keepalive = client_->KeepAlive();
  boost::unique_future<SUBSCRIBERESPONSE> subscribe = client_->Subscribe(utility::Version(1, 44, 0));
  ASSERT_TRUE(WaitReady(keepalive, std::chrono::seconds(30)));
  const KEEPALIVERESPONSE timedout = keepalive.get();
  EXPECT_EQ(timedout.error.code, 11);
  EXPECT_EQ(timedout.error.text, "Operation timeout");
  // Checked without a wait of its own: the disconnect that follows the first time-out must already
  // have ended this request.
  ASSERT_TRUE(subscribe.is_ready());
  const SUBSCRIBERESPONSE cancelled = subscribe.get();
  EXPECT_EQ(cancelled.error.code, 10);
  EXPECT_EQ(cancelled.error.text, "Operation cancelled");
  EXPECT_EQ(client_->Disconnects(), connectdisconnects + 1);
  // The event comes from the aborted read, which may finish after the futures are ready, so it is
  // awaited. The count is taken again once the server has seen the close, to catch a second
  // report.
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  ASSERT_TRUE(server_.WaitForPeerClose(0));
  EXPECT_EQ(CountEvents("Disconnected"), 1);
}

TEST_F(ConnectionTest, ClientWithoutMutexWorksTheSame) {
  // Replaces the fixture's client before Connect, with a null pointer where the mutex would go.
  client_ = boost::make_shared<RecordingClient>(io_, nullptr);
  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> reply = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(reply));
  EXPECT_EQ(reply.get().error.code, 0);
}

constexpr uint16_t kAuthenticateMessage = 8;
constexpr uint16_t kGetAuthenticationNonceMessage = 22;
constexpr uint16_t kRemoveFileMessage = 29;

TEST_F(ConnectionTest, GetAuthenticationNonceIsTheHeaderAlone) {
  // The lambda is called at once: it gives the builder a scope of its own and hands over a copy of
  // the finished body.
  server_.Reply(kGetAuthenticationNonceMessage, [] {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(quarvex::CreateGetAuthenticationNonceResponse(builder, builder.CreateString("c0ffee")));
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
  }());
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<GETAUTHENTICATIONNONCERESPONSE> reply = client_->GetAuthenticationNonce();
  ASSERT_TRUE(WaitReady(reply));
  const GETAUTHENTICATIONNONCERESPONSE response = reply.get();
  EXPECT_EQ(response.error.code, 0) << response.error.text;
  EXPECT_EQ(response.nonce, "c0ffee");
  // 0x16 is 22, the nonce request's number, followed by sequence 1. Body size and flags are zero.
  EXPECT_EQ(FrameBytes(server_.Connection(0)), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x16, 0, 1, 0}));
}

// The four texts always travel as strings, empty ones too; the number only when it is not 0.
TEST_F(ConnectionTest, AuthenticateCarriesItsTextsAndNumber) {
  // The number is tried at 0, at 2 and at 65535, the largest uint16_t. The third case mixes empty
  // texts with one whose last character takes two bytes in UTF-8, which must arrive unchanged.
  const struct {
    std::string texts[4];
    uint16_t number;
  } cases[] = {
      {{"", "", "", ""}, 0},
      {{"user", "digest", "nonce", "client"}, 2},
      {{"a", "", "c\xc3\xa9", ""}, 65535},
  };
  ASSERT_EQ(Connect(), boost::system::error_code());
  // All three are sent before the first is looked at, so they take sequences 1 to 3, and the loop
  // below picks each by its place among the Authenticate frames.
  for (const auto& c : cases) client_->Authenticate(c.texts[0], c.texts[1], c.texts[2], c.texts[3], c.number);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::optional<Frame> frame = server_.WaitForFrame(kAuthenticateMessage, i + 1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->sequence, i + 1);
    flatbuffers::Verifier verifier(frame->body.data(), frame->body.size());
    // GetRoot follows the offsets in the body without checking them, so the body is verified
    // first. The null argument means that no file identifier is expected.
    ASSERT_TRUE(verifier.VerifyBuffer<quarvex::AuthenticateRequest>(nullptr));
    const auto* request = flatbuffers::GetRoot<quarvex::AuthenticateRequest>(frame->body.data());
    const flatbuffers::String* texts[] = {request->credential1(), request->credential2(), request->credential3(),
                                          request->credential4()};
    for (size_t t = 0; t < 4; ++t) {
      // A string field left out of the table reads as null, while an empty string is present with
      // length 0. This tells the two apart.
      ASSERT_NE(texts[t], nullptr) << i << " " << t;
      EXPECT_EQ(texts[t]->str(), cases[i].texts[t]) << i << " " << t;
    }
    // The last text is made first, so it lies last in the body.
    for (size_t t = 1; t < 4; ++t) EXPECT_LT(texts[t - 1]->Data(), texts[t]->Data()) << i << " " << t;
    // The accessor returns 0 both for a missing field and for a stored 0, so presence is asked of
    // the underlying table: missing in the first case, present with 2 and 65535.
    const auto* table = reinterpret_cast<const flatbuffers::Table*>(request);
    EXPECT_EQ(table->CheckField(quarvex::AuthenticateRequest::VT_CREDENTIALTYPE), cases[i].number != 0) << i;
    EXPECT_EQ(request->credentialtype(), cases[i].number) << i;
  }
}

TEST_F(ConnectionTest, TwoAuthenticatesCompleteSeparately) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // Both calls have the same arguments, so only the sequence can tell their replies apart.
  boost::unique_future<AUTHENTICATERESPONSE> first = client_->Authenticate("a", "b", "c", "d", 1);
  boost::unique_future<AUTHENTICATERESPONSE> second = client_->Authenticate("a", "b", "c", "d", 1);
  ASSERT_TRUE(server_.WaitForFrameCount(2));
  EXPECT_EQ(server_.Frames()[0].sequence, 1);
  EXPECT_EQ(server_.Frames()[1].sequence, 2);
  // The second request is refused before the first is accepted; neither result may reach the
  // other's future.
  server_.Send(Frame{kAuthenticateMessage, 2, ErrorBody(401, "wrong"), quarvex::test::kFlagError});
  server_.Send(Frame{kAuthenticateMessage, 1, Bytes{}});
  ASSERT_TRUE(WaitReady(first));
  ASSERT_TRUE(WaitReady(second));
  EXPECT_EQ(first.get().error.code, 0);
  const AUTHENTICATERESPONSE refused = second.get();
  EXPECT_EQ(refused.error.code, 401);
  EXPECT_EQ(refused.error.text, "wrong");
}

TEST_F(ConnectionTest, RemoveFileCarriesTheToken) {
  server_.Reply(kRemoveFileMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  int calls = 0;
  // The eight bytes of the token all differ, so a truncated or reordered value would fail the
  // comparison at the end.
  client_->RemoveFile(0x0102030405060708ull, [&](std::chrono::nanoseconds, const REMOVEFILERESPONSE& response) {
    ++calls;
    EXPECT_EQ(response.error.code, 0);
  });
  ASSERT_TRUE(server_.Await([&] { return calls == 1; }));
  const std::optional<Frame> frame = server_.WaitForFrame(kRemoveFileMessage);
  ASSERT_TRUE(frame);
  flatbuffers::Verifier verifier(frame->body.data(), frame->body.size());
  ASSERT_TRUE(verifier.VerifyBuffer<quarvex::RemoveFileRequest>(nullptr));
  EXPECT_EQ(flatbuffers::GetRoot<quarvex::RemoveFileRequest>(frame->body.data())->token(), 0x0102030405060708ull);
}

}  // namespace
}  // namespace quarvex::client::testing
