// Stream records on a connection to the fake server: created from the CreateStream reply,
// routing each frame event of their token to their own callbacks with their own data, and
// gone after DestroyStream, a disconnection or a failed creation.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "client/schema/common_generated.h"
#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"
#include "qtclient/connection.h"
#include "support/fake_server/fake_server.h"
#include "support/stream_frames/stream_frames.h"

namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;
using FBB = flatbuffers::FlatBufferBuilder;
using quarvex::client::testing::FinishTable;
using quarvex::client::testing::StreamFrame;

// The fake server's prepared replies and its record of received frames are both looked up by these
// numbers.
constexpr uint16_t kCreateStream = 20;
constexpr uint16_t kDestroyStream = 55;

// What one stream's callbacks saw; the callback data points at it.
struct Seen {
  // One line per callback in order of arrival, such as "H264 200", so a single comparison checks
  // kind, token and sequence.
  std::vector<std::string> events;
  // Filled by the H.264 and JPEG callbacks only, so its indexes match those of events only while
  // no codec or end event comes between.
  std::vector<Bytes> data;
  // Written by the H.264 callback alone; it stays 0 if no such frame arrives.
  uint32_t trackid = 0;
  client::Connection* connection = nullptr;  // set: the H.264 callback destroys its own stream
};

void OnH264(uint32_t trackid, uint64_t token, uint64_t, uint64_t, bool, uint64_t, int64_t, float, const uint8_t*,
            size_t, const uint8_t*, size_t, const uint32_t*, size_t, const uint8_t* data, size_t size, void* seen) {
  Seen& s = *static_cast<Seen*>(seen);
  s.trackid = trackid;
  s.events.push_back("H264 " + std::to_string(token));
  // The bytes are copied, so the test can compare them after the callback has returned.
  s.data.emplace_back(data, data + size);
  // Destroys the stream while its own callback is still running. The lambda does nothing but has
  // to be there, since DestroyStream refuses an empty callback.
  if (s.connection != nullptr) {
    s.connection->DestroyStream(token, [](std::chrono::nanoseconds, const quarvex::client::DESTROYSTREAMRESPONSE&) {});
  }
}

void OnJpeg(uint32_t, uint64_t token, uint64_t, uint64_t, uint64_t, int64_t, float, const uint8_t*, size_t,
            const uint8_t*, size_t, uint16_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*,
            const uint8_t*, const uint8_t* data, size_t size, void* seen) {
  static_cast<Seen*>(seen)->events.push_back("JPEG " + std::to_string(token));
  static_cast<Seen*>(seen)->data.emplace_back(data, data + size);
}

void OnCodec(uint32_t, uint64_t token, uint64_t id, uint8_t codec, const std::string& parameters, uint64_t,
             void* seen) {
  // Token, index id, codec and parameters in that order: token 200, id 5, codec 1 and "p" give
  // "Codec 200 5 1 p".
  static_cast<Seen*>(seen)->events.push_back("Codec " + std::to_string(token) + " " + std::to_string(id) + " " +
                                             std::to_string(codec) + " " + parameters);
}

void OnEnd(uint32_t, uint64_t token, uint64_t, uint16_t code, void* seen) {
  static_cast<Seen*>(seen)->events.push_back("End " + std::to_string(token) + " " + std::to_string(code));
}

// Gives each test a connected client and a fake server on one thread. Client handlers run when the
// server pumps io_ during Await, so nothing asynchronous is seen until a test waits.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An io_context that has run out of work stays stopped, and poll() would then return at once
    // without running later handlers. restart() clears that state before each round.
    server_.SetPump([this] {
      io_.restart();
      io_.poll();
    });
    connection_ = boost::make_shared<client::Connection>(io_, boost::shared_ptr<std::recursive_mutex>(),
                                                         sock::ProxyParams(), QStringLiteral("127.0.0.1"),
                                                         server_.port());
    // Prepared once here, so any test may destroy a stream without setting up a reply of its own.
    server_.Reply(kDestroyStream, Bytes{});
    bool done = false;
    connection_->Connect([&](const boost::system::error_code& error) {
      EXPECT_FALSE(error);
      done = true;
    });
    // The handler writes to the local done by reference, so SetUp has to wait for it before
    // returning.
    ASSERT_TRUE(server_.Await([&] { return done; }));
  }

  // Opens a stream that the server names `token`; the code the caller's callback saw.
  uint16_t Create(uint64_t token, Seen& seen, uint32_t trackid = 3) {
    // Replaces the prepared reply on each call, which is how two streams in one test get different
    // tokens.
    server_.Reply(kCreateStream, FinishTable([&](FBB& b) { return quarvex::CreateCreateStreamResponse(b, token); }),
                  quarvex::test::ReplyOptions{0, std::chrono::milliseconds(0), quarvex::test::Split::kWhole, 1});
    // Starts empty so that "not answered yet" differs from code 0, which is success.
    std::optional<uint16_t> code;
    // The address of seen is handed over as the callback data, so seen has to outlive every later
    // push to this stream. The kinds passed as nullptr have no callback.
    connection_->CreateStream(
        7, trackid,
        [&](std::chrono::nanoseconds, const quarvex::client::CREATESTREAMRESPONSE& response) {
          code = response.error.code;
        },
        OnEnd, nullptr, OnH264, nullptr, OnJpeg, nullptr, nullptr, nullptr, nullptr, nullptr, OnCodec, &seen);
    EXPECT_TRUE(server_.Await([&] { return code.has_value(); }));
    // A creation that was never answered comes back as 0xffff, so a caller that expects 0 fails.
    return code.value_or(0xffff);
  }

  // Pushes frames, then waits until a keep-alive behind them has been answered.
  void Push(const std::vector<Frame>& frames) {
    server_.Send(frames);
    server_.Reply(27, Bytes{});
    // The keep-alive goes out after the frames, so its answer arrives behind them on the same
    // connection. Without this barrier, a test that expects no event could pass simply because its
    // frames had not been read yet.
    boost::unique_future<quarvex::client::KEEPALIVERESPONSE> barrier = connection_->KeepAlive();
    // A failed ASSERT leaves only Push; the test that called it goes on.
    ASSERT_TRUE(server_.Await([&] { return barrier.is_ready(); }));
  }

  // Builds an H.264 event for one token with its other scalar fields at zero and the media bytes
  // behind the table. With no offsets the media is taken as a single NAL unit.
  static Frame H264(uint64_t token, const Bytes& media, std::vector<uint32_t> offsets = {}) {
    return Frame{8010, 0, StreamFrame(FinishTable([&](FBB& b) {
                                      return quarvex::CreateH264Frame(b, token, 0, 0, false, 0, 0, 0, 0,
                                                                      b.CreateVector(offsets));
                                    }),
                                    media)};
  }

  // Members are destroyed in reverse order: the fixture's hold on the connection goes first, then
  // the server, and io_ last, since the connection was built on it.
  boost::asio::io_context io_;
  quarvex::test::FakeServer server_;
  boost::shared_ptr<client::Connection> connection_;
};

const Bytes kNal = {0x65, 0x88, 0x84};

TEST_F(StreamTest, EventsReachTheirOwnStreamAfterAnotherIsDestroyed) {
  Seen first, second;
  ASSERT_EQ(Create(100, first, 1), 0);
  ASSERT_EQ(Create(200, second, 2), 0);
  EXPECT_EQ(connection_->GetNumStreams(), 2u);
  // The count is checked straight after this call with no wait between, so the record has to go at
  // once and not when the reply arrives.
  connection_->DestroyStream(100, [](std::chrono::nanoseconds, const quarvex::client::DESTROYSTREAMRESPONSE&) {});
  EXPECT_EQ(connection_->GetNumStreams(), 1u);
  Push({H264(100, kNal), H264(200, kNal), Frame{8015, 0, FinishTable([](FBB& b) {
                                                   return quarvex::CreateNewCodecIndex(
                                                       b, 200, quarvex::CreateCodecIndex(b, 5, 1, b.CreateString("p")));
                                                 })},
        Frame{8000, 0, FinishTable([](FBB& b) { return quarvex::CreateControlStreamEnd(b, 200, 0, 4); })},
        H264(300, kNal)});
  EXPECT_TRUE(first.events.empty());
  // Five frames were pushed and three arrive. Token 100 has been destroyed and 300 was never
  // created, so their frames reach nobody.
  EXPECT_EQ(second.events, (std::vector<std::string>{"H264 200", "Codec 200 5 1 p", "End 200 4"}));
  EXPECT_EQ(second.trackid, 2u);
  // The single NAL unit rebuilt with its start code.
  ASSERT_EQ(second.data.size(), 1u);
  EXPECT_EQ(second.data[0], (Bytes{0, 0, 0, 1, 0x65, 0x88, 0x84}));
  // A stream end does not close the stream.
  EXPECT_EQ(connection_->GetNumStreams(), 1u);
}

TEST_F(StreamTest, AFailedConversionDropsOnlyItsFrame) {
  Seen seen;
  ASSERT_EQ(Create(100, seen), 0);
  // An empty single NAL unit cannot be converted; the next frame is delivered.
  Push({H264(100, Bytes{0x65}, {1}), H264(100, kNal)});
  // One event shows two things: the bad frame called nothing, and its failure left the stream open
  // for the next one.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"H264 100"}));
}

TEST_F(StreamTest, JpegFramesNeedEightBytesAndGetTheirHeaders) {
  Seen seen;
  ASSERT_EQ(Create(100, seen), 0);
  // Only the type and the payload size vary. The payload is filled with 0x11 so that it can be
  // recognised behind any headers put in front of it.
  auto jpeg = [](uint8_t type, size_t size) {
    return Frame{8012, 0, StreamFrame(FinishTable([&](FBB& b) {
                                      return quarvex::CreateJPEGFrame(b, 100, 0, 0, 0, 0, 0, 0, 0, 0, type, 50, 8, 6);
                                    }),
                                    Bytes(size, 0x11))};
  };
  // Seven bytes are too few, so the first frame is dropped. Eight bytes of type 1 get headers, and
  // eight bytes of type 200 are delivered without them, which makes two events from three frames.
  Push({jpeg(1, 7), jpeg(1, 8), jpeg(200, 8)});
  ASSERT_EQ(seen.events, (std::vector<std::string>{"JPEG 100", "JPEG 100"}));
  // Headers first (start of image), then the scan as received.
  ASSERT_GT(seen.data[0].size(), 8u);
  EXPECT_EQ(seen.data[0][0], 0xFF);
  EXPECT_EQ(seen.data[0][1], 0xD8);
  EXPECT_EQ(Bytes(seen.data[0].end() - 8, seen.data[0].end()), Bytes(8, 0x11));
  // Headers that cannot be made: the data is the payload alone.
  EXPECT_EQ(seen.data[1], Bytes(8, 0x11));
}

TEST_F(StreamTest, ACallbackMayDestroyItsOwnStream) {
  Seen seen;
  // Setting this makes OnH264 destroy the stream it is called for.
  seen.connection = connection_.get();
  ASSERT_EQ(Create(100, seen), 0);
  // The first frame's callback removes the record, so the second frame, already on its way, finds
  // no stream and adds no event.
  Push({H264(100, kNal), H264(100, kNal)});
  EXPECT_EQ(seen.events, (std::vector<std::string>{"H264 100"}));
  EXPECT_EQ(connection_->GetNumStreams(), 0u);
}

TEST_F(StreamTest, DisconnectAndFailedCreationLeaveNoRecord) {
  Seen seen;
  // The error flag marks the reply as a failure. The test asks only for a non-zero code, not for a
  // particular one.
  server_.Reply(kCreateStream, Bytes{1, 0, 0, 0, 0, 0, 0, 0}, quarvex::test::ReplyOptions{quarvex::test::kFlagError});
  std::optional<uint16_t> code;
  connection_->CreateStream(
      7, 3, [&](std::chrono::nanoseconds, const quarvex::client::CREATESTREAMRESPONSE& r) { code = r.error.code; },
      nullptr, nullptr, OnH264, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &seen);
  ASSERT_TRUE(server_.Await([&] { return code.has_value(); }));
  EXPECT_NE(*code, 0);
  EXPECT_EQ(connection_->GetNumStreams(), 0u);
  // Installs a good reply over the failing one and shows that a failed creation leaves the
  // connection usable.
  ASSERT_EQ(Create(100, seen), 0);
  EXPECT_EQ(connection_->GetNumStreams(), 1u);
  connection_->Disconnect();
  // Checked without pumping, so Disconnect has to drop the records before it returns.
  EXPECT_EQ(connection_->GetNumStreams(), 0u);
}

TEST_F(StreamTest, AnEmptyCallbackIsRefusedAtOnce) {
  Seen seen;
  const auto handle = connection_->CreateStream(7, 3, {}, nullptr, nullptr, OnH264, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, &seen);
  // An expired handle tells the caller that no request is pending.
  EXPECT_TRUE(handle.expired());
  const auto destroyed = connection_->DestroyStream(1, {});
  EXPECT_TRUE(destroyed.expired());
  // Sends no frames, but the keep-alive round trip flushes anything queued before it. Only after
  // that do the empty frame lists prove that neither request was sent.
  Push({});
  EXPECT_TRUE(server_.Frames(kCreateStream).empty());
  EXPECT_TRUE(server_.Frames(kDestroyStream).empty());
}

// Copies carry the callbacks but never the scratch buffer.
TEST(StreamRecordTest, CopiesStartWithAnEmptyBuffer) {
  Seen seen;
  client::Stream stream(1, 2, nullptr, nullptr, OnH264, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &seen);
  // Called directly, without a connection, and before the copy is made, so the original has
  // already converted a frame when it is copied.
  stream.H264Frame(0, 0, false, 0, 0, 0, nullptr, 0, nullptr, 0, kNal.data(), kNal.size());
  client::Stream copy(stream);
  EXPECT_EQ(copy.GetToken(), 2u);
  copy.H264Frame(0, 0, false, 0, 0, 0, nullptr, 0, nullptr, 0, kNal.data(), kNal.size());
  ASSERT_EQ(seen.data.size(), 2u);
  // Bytes left over from the first conversion would make the second result differ.
  EXPECT_EQ(seen.data[0], seen.data[1]);
}

}  // namespace
