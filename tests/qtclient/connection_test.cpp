/*
 * Drives a client connection against an in-process fake server and checks both directions: the
 * frames that reach the server, and the callbacks and Qt signals that come back. A fixture holds
 * both ends and records disconnects and log messages. The connection's I/O context gets no thread
 * here, so nothing progresses until a server wait polls it. Tests therefore script the replies
 * first, issue their calls, wait for a condition and only then compare the results.
 */
#include "qtclient/connection.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include <optional>
#include <string>
#include <vector>

#include "client/schema/common_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"
#include "support/fake_server/fake_server.h"
#include "support/log_bodies/log_bodies.h"
#include "tests/qtclient/jpeg_bytes.h"

namespace {

using quarvex::test::CloseMode;
using quarvex::test::Frame;

// One emission of SignalServerLogMessage, copied so that it can be compared after the slot has
// returned.
struct LogSignal {
  uint64_t time;
  quarvex::Severity severity;
  QString message;
};

// A connection to a fake server, its I/O context polled by every wait of the server.
class QtConnectionTest : public ::testing::Test {
 protected:
  // Handlers run from inside the test's own waits, so the slots below can update plain members
  // without a lock.
  void SetUp() override {
    server_.SetPump([this] {
      // A context that runs out of work during poll() is stopped and runs nothing more until
      // restarted. Without this call, handlers queued after the first idle poll would stay unrun.
      io_.restart();
      io_.poll();
    });
    connection_ = boost::make_shared<client::Connection>(io_, boost::shared_ptr<std::recursive_mutex>(),
                                                         sock::ProxyParams(), QStringLiteral("127.0.0.1"),
                                                         server_.port());
    // Both slots are attached before any test connects, so signals from the very first attempt are
    // recorded too.
    QObject::connect(connection_.get(), &client::Connection::SignalDisconnected, [this] { ++disconnects_; });
    QObject::connect(connection_.get(), &client::Connection::SignalServerLogMessage,
                     [this](uint64_t time, quarvex::Severity severity, const QString& message) {
                       logs_.push_back({time, severity, message});
                     });
  }

  // Returns only once the connect callback has run. A failed ASSERT leaves this helper alone, not
  // the calling test, which is then already marked as failed.
  void Connect() {
    bool done = false;
    // A default error_code means success, so the result starts as an error that only the callback
    // can replace.
    boost::system::error_code result = boost::asio::error::would_block;
    connection_->Connect([&](const boost::system::error_code& error) {
      result = error;
      done = true;
    });
    // Waits on the flag and not on the result, so a refused connect ends the wait as well and is
    // reported with its message.
    ASSERT_TRUE(server_.Await([&] { return done; }));
    ASSERT_FALSE(result) << result.message();
  }

  // Declared ahead of connection_ and therefore destroyed after it: the connection is built on
  // this context, which has to exist while the connection is released.
  boost::asio::io_context io_;
  quarvex::test::FakeServer server_;
  boost::shared_ptr<client::Connection> connection_;
  // Counts emissions, not the current state, so a goodbye followed by a close brings it to 2.
  int disconnects_ = 0;
  std::vector<LogSignal> logs_;
};

TEST_F(QtConnectionTest, ConnectsToItsAddressWithTheUpgradeHandshake) {
  Connect();
  // The server's record of the handshake is read only after this wait; index 0 is the first
  // connection it accepted.
  ASSERT_TRUE(server_.WaitForUpgrade(0));
  EXPECT_FALSE(server_.Connection(0).upgrade_request.empty());
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(QtConnectionTest, SubscribeSendsVersion1_44_0AndDeliversTheState) {
  // The reply is scripted before the request can go out, so the server has it ready when the
  // subscribe message arrives.
  server_.Reply(quarvex::test::kSubscribeMessage, quarvex::test::BuildStateWithLog({{5, 2, "started"}}));
  Connect();
  bool done = false;
  quarvex::client::SUBSCRIBERESPONSE state;
  connection_->Subscribe([&](std::chrono::nanoseconds, const quarvex::client::SUBSCRIBERESPONSE& response) {
    // The response is passed by reference, so it is copied for the checks that follow the
    // callback.
    state = response;
    done = true;
  });
  ASSERT_TRUE(server_.Await([&] { return done; }));
  EXPECT_EQ(state.error.code, 0) << state.error.text;
  ASSERT_EQ(state.serverlogmessages.size(), 1u);
  EXPECT_EQ(state.serverlogmessages[0].message, "started");

  std::optional<Frame> request = server_.WaitForFrame(quarvex::test::kSubscribeMessage);
  ASSERT_TRUE(request);
  // GetRoot reads offsets without bounds checks, so the bytes from the wire are verified first.
  // The nullptr means that no file identifier is expected.
  flatbuffers::Verifier verifier(request->body.data(), request->body.size());
  ASSERT_TRUE(verifier.VerifyBuffer<quarvex::SubscribeRequest>(nullptr));
  const quarvex::Version* version = flatbuffers::GetRoot<quarvex::SubscribeRequest>(request->body.data())->version();
  // A version left out of the request reads back as a null pointer, which must end the test before
  // the fields are read.
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->major(), 1u);
  EXPECT_EQ(version->minor(), 44u);
  EXPECT_EQ(version->build(), 0u);
}

TEST_F(QtConnectionTest, LiveLogEventBecomesTheSignal) {
  Connect();
  // No request precedes this event. The bytes c3 a9 are one character in UTF-8, so decoding them
  // as Latin-1 would yield two characters and fail the comparison below. The space after them also
  // ends the hex escape, which would otherwise swallow the f of "full".
  server_.Send(Frame{quarvex::test::kServerLogEvent, 0, quarvex::test::BuildLogEvent({77, 4, "disk \xc3\xa9 full"})});
  ASSERT_TRUE(server_.Await([&] { return !logs_.empty(); }));
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0].time, 77u);
  EXPECT_EQ(logs_[0].severity, quarvex::Severity(4));
  EXPECT_EQ(logs_[0].message, QString::fromUtf8("disk \xc3\xa9 full"));
}

// The goodbye itself does not close the socket: the server's close that follows is a second,
// separate report.
TEST_F(QtConnectionTest, GoodbyeReportsDisconnectedAndSoDoesTheCloseAfterIt) {
  Connect();
  server_.Send(Frame{quarvex::test::kGoodbyeEvent, 0, {}});
  // The count has to reach 1 before the server closes; otherwise the two reports could not be told
  // apart.
  ASSERT_TRUE(server_.Await([&] { return disconnects_ == 1; }));
  server_.Close(CloseMode::kGraceful);
  ASSERT_TRUE(server_.Await([&] { return disconnects_ == 2; }));
}

TEST_F(QtConnectionTest, SlotOfDisconnectedMayConnectAgain) {
  Connect();
  bool reconnected = false;
  // Qt calls slots in the order they were connected, so the fixture's counter has already been
  // raised when this one runs.
  QObject::connect(connection_.get(), &client::Connection::SignalDisconnected, connection_.get(), [&] {
    // Only the first disconnect reconnects, so a later one cannot start a loop.
    if (disconnects_ == 1) {
      connection_->Connect([&](const boost::system::error_code& error) { reconnected = !error; });
    }
  });
  server_.Close(CloseMode::kReset);
  ASSERT_TRUE(server_.Await([&] { return reconnected; }));
  // The original connection plus the one started from inside the signal.
  EXPECT_EQ(server_.ConnectionCount(), 2u);
}

// The three request wrappers hand their arguments on unchanged and their replies back.
TEST_F(QtConnectionTest, RequestWrappersPassThrough) {
  flatbuffers::FlatBufferBuilder nonce;
  nonce.Finish(quarvex::CreateGetAuthenticationNonceResponse(nonce, nonce.CreateString("n0nce")));
  // Replies are keyed by the number of the request's message: 22 for the nonce, 8 for Authenticate
  // and 29 for RemoveFile.
  server_.Reply(22, quarvex::test::Bytes(nonce.GetBufferPointer(), nonce.GetBufferPointer() + nonce.GetSize()));
  // An empty body without the error flag must still complete the request, with code 0.
  server_.Reply(8, quarvex::test::Bytes{});
  flatbuffers::FlatBufferBuilder denied;
  denied.Finish(quarvex::CreateErrorResponse(denied, 5, denied.CreateString("in use")));
  // The error flag makes the body an ErrorResponse; its code 5 and text surface in the error
  // member of the ordinary RemoveFile response.
  server_.Reply(29, quarvex::test::Bytes(denied.GetBufferPointer(), denied.GetBufferPointer() + denied.GetSize()),
                {.flags = quarvex::test::kFlagError});
  Connect();

  // Each callback appends one line, so the comparison below checks the order of completion as well
  // as the values.
  std::vector<std::string> done;
  connection_->GetAuthenticationNonce(
      [&](std::chrono::nanoseconds, const quarvex::client::GETAUTHENTICATIONNONCERESPONSE& response) {
        done.push_back("nonce " + std::to_string(response.error.code) + " " + response.nonce);
      });
  connection_->Authenticate("user", "digest", "n0nce", "", 3,
                            [&](std::chrono::nanoseconds, const quarvex::client::AUTHENTICATERESPONSE& response) {
                              done.push_back("authenticate " + std::to_string(response.error.code));
                            });
  connection_->RemoveFile(42, [&](std::chrono::nanoseconds, const quarvex::client::REMOVEFILERESPONSE& response) {
    done.push_back("remove " + std::to_string(response.error.code) + " " + response.error.text);
  });
  ASSERT_TRUE(server_.Await([&] { return done.size() == 3; }));
  EXPECT_EQ(done, (std::vector<std::string>{"nonce 0 n0nce", "authenticate 0", "remove 5 in use"}));

  const std::optional<Frame> authenticate = server_.WaitForFrame(8);
  ASSERT_TRUE(authenticate);
  const auto* request = flatbuffers::GetRoot<quarvex::AuthenticateRequest>(authenticate->body.data());
  EXPECT_EQ(request->credential1()->str(), "user");
  EXPECT_EQ(request->credential2()->str(), "digest");
  EXPECT_EQ(request->credential3()->str(), "n0nce");
  // The empty credential must still be present on the wire: a missing string would be a null
  // pointer here.
  EXPECT_EQ(request->credential4()->str(), "");
  EXPECT_EQ(request->credentialtype(), 3);
  const std::optional<Frame> remove = server_.WaitForFrame(29);
  ASSERT_TRUE(remove);
  EXPECT_EQ(flatbuffers::GetRoot<quarvex::RemoveFileRequest>(remove->body.data())->token(), 42u);
}

// The wrappers take an empty callback as none: the connect and the requests go ahead and end
// without calling anything, and neither the I/O context nor Disconnect's sweep throws.
TEST_F(QtConnectionTest, EmptyCallbacksAreNone) {
  flatbuffers::FlatBufferBuilder nonce;
  nonce.Finish(quarvex::CreateGetAuthenticationNonceResponse(nonce, nonce.CreateString("n0nce")));
  server_.Reply(22, quarvex::test::Bytes(nonce.GetBufferPointer(), nonce.GetBufferPointer() + nonce.GetSize()));
  // The requests below are made without waiting for this connect, so they also cover the path
  // where requests are held until the upgrade.
  EXPECT_NO_THROW(connection_->Connect({}));
  EXPECT_NO_THROW(connection_->GetAuthenticationNonce({}));
  EXPECT_NO_THROW(connection_->Subscribe({}));
  EXPECT_NO_THROW(connection_->Authenticate("user", "digest", "n0nce", "", 3, {}));
  EXPECT_NO_THROW(connection_->RemoveFile(42, {}));
  bool answered = false;
  // Callbacks that are empty leave nothing to wait for, so this last request carries a real one as
  // the end marker. It is also why two frames of message 22 are expected.
  connection_->GetAuthenticationNonce(
      [&](std::chrono::nanoseconds, const quarvex::client::GETAUTHENTICATIONNONCERESPONSE& response) {
        answered = response.error.code == 0;
      });
  bool waited = false;
  // An exception from a handler leaves poll() and passes through the pump, so a call of an empty
  // callback would show up here.
  EXPECT_NO_THROW(waited = server_.Await([&] { return answered; }));
  EXPECT_TRUE(waited);
  // Every request went out (the ones made while connecting after the upgrade).
  EXPECT_EQ(server_.Frames(22).size(), 2u);
  EXPECT_EQ(server_.Frames(quarvex::test::kSubscribeMessage).size(), 1u);
  EXPECT_EQ(server_.Frames(8).size(), 1u);
  EXPECT_EQ(server_.Frames(29).size(), 1u);
  EXPECT_NO_THROW(connection_->Disconnect());
  EXPECT_NO_THROW(server_.Await([&] { return disconnects_ == 1; }));
  EXPECT_EQ(disconnects_, 1);
}

// A JPEG whose frame header (SOF0) claims `width` x `height` pixels, whatever it holds.
QByteArray JpegClaiming(int width, int height) {
  // A real 16 x 16 picture keeps the file small; only the size in its header is changed.
  QByteArray bytes = quarvex::qtclient_test::EncodeJpeg(16, 16, Qt::blue);
  const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
  // The highest byte patched is at offset 8, so nine bytes are needed from the marker on. The
  // empty result fails the caller's check.
  if (frame < 0 || frame + 9 > bytes.size()) return {};
  // After the two marker bytes come a two-byte length and one precision byte, then height before
  // width, each high byte first. A height of 10000 is 0x2710, stored as 27 10.
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xff);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xff);
  return bytes;
}

// The picture of a user message is decoded only once its size is known: a small event whose
// JPEG header claims 10000 x 10000 pixels (381 MiB and seconds to decode), or one a pixel
// beyond the bound, arrives with a null image, the rest of the event intact; a picture within
// the bound decodes.
TEST_F(QtConnectionTest, UserMessagePicturesBeyondTheBoundAreNotDecoded) {
  struct Received {
    QString message;
    QImage image;
    uint64_t recordingtoken;
  };
  std::vector<Received> received;
  QObject::connect(connection_.get(), &client::Connection::SignalSendUserMessage,
                   [&](uint64_t, const QString& message, const QImage& image, quarvex::EventActionInputType,
                       uint64_t recordingtoken) { received.push_back({message, image, recordingtoken}); });
  Connect();
  // The second and third cases exceed 7680 x 4320 by one pixel in one direction each, so width and
  // height are both tested. The last shows that a patched file still decodes.
  const struct {
    int width;
    int height;
    bool decoded;
  } cases[] = {{10000, 10000, false}, {7681, 4320, false}, {7680, 4321, false}, {16, 16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const QByteArray jpeg = JpegClaiming(c.width, c.height);
    ASSERT_FALSE(jpeg.isEmpty());
    const std::vector<uint8_t> image(jpeg.begin(), jpeg.end());
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(quarvex::CreateSendUserMessageDirect(builder, 5, "look", &image, 3, 7));
    const quarvex::test::Bytes body(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    // Shows that the event itself is small, so a null image can only come from the size claimed in
    // the header.
    ASSERT_LT(body.size(), 1024u);
    // Without this, the picture of the previous case would satisfy the wait at once.
    received.clear();
    server_.Send(Frame{8124, 0, body});
    ASSERT_TRUE(server_.Await([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].message, "look");
    EXPECT_EQ(received[0].recordingtoken, 7u);
    EXPECT_EQ(received[0].image.isNull(), !c.decoded);
    if (c.decoded) {
      EXPECT_EQ(received[0].image.size(), QSize(c.width, c.height));
    }
  }
}

// Released with a request waiting whose callback asks again on code 10 and connects again:
// the destruction guard is set before the sweep, so the retry completes at once with code 10
// and sends nothing, and the Connect ends with connection_aborted at once.
TEST_F(QtConnectionTest, DestructionSweepCallbackMayRetryAndConnect) {
  // No connection: nothing in flight holds the client once the failed write has completed.
  client::Connection* going = connection_.get();
  std::vector<uint16_t> codes;
  std::optional<boost::system::error_code> reconnect;
  // The callback captures a raw pointer because a shared one would keep the connection alive and
  // its destructor would not run at the reset below. The inner request does not retry again, so
  // the chain ends after two codes.
  connection_->GetAuthenticationNonce(
      [&, going](std::chrono::nanoseconds, const quarvex::client::GETAUTHENTICATIONNONCERESPONSE& response) {
        codes.push_back(response.error.code);
        going->GetAuthenticationNonce(
            [&](std::chrono::nanoseconds, const quarvex::client::GETAUTHENTICATIONNONCERESPONSE& again) {
              codes.push_back(again.error.code);
            });
        going->Connect([&](const boost::system::error_code& error) { reconnect = error; });
      });
  ASSERT_TRUE(server_.Await([&] { return disconnects_ == 1; }));
  const boost::weak_ptr<client::Connection> weak = connection_;
  // Drops the last owner, so the sweep and both callbacks run inside this call; the results are
  // checked without another wait.
  connection_.reset();
  ASSERT_TRUE(weak.expired());
  EXPECT_EQ(codes, (std::vector<uint16_t>{10, 10}));
  ASSERT_TRUE(reconnect.has_value());
  EXPECT_EQ(*reconnect, boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
  // Still the one report from the failed write: destruction adds none.
  EXPECT_EQ(disconnects_, 1);
  EXPECT_EQ(server_.ConnectionCount(), 0u);
}

}  // namespace
