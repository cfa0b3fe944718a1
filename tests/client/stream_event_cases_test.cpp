// The stream events through the client's dispatch: a frame's length prefix, its table and its
// media bytes reach the callback; every malformed frame is dropped without a read outside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/stream_bodies.h"
#include "support/recording_client/recording_client.h"
#include "support/stream_frames/stream_frames.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::FinishTable;
using testing::StreamFrame;
using FBB = flatbuffers::FlatBufferBuilder;

// The using declarations inherit the constructors and make HandleMessage callable from the
// fixture, whatever its access in Client.
class StreamClient : public testing::RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  using Client::HandleMessage;
};

// Eight bytes; the offset cases below depend on this size.
const Bytes kMedia = {0, 0, 0, 1, 0x65, 0xAA, 0xBB, 0xCC};

// Passing 0 leaves the offsets field out of the table, which is not the same as storing an empty
// vector. The vectors are built as arguments, so they are complete before the table is started, as
// FlatBuffers requires.
Bytes H264(const std::vector<uint32_t>& offsets, bool with_offsets = true) {
  return FinishTable([&](FBB& b) {
    const std::vector<uint8_t> signature = {0x0a, 0x0b};
    return quarvex::CreateH264Frame(b, 7, 2, 3, true, 1000, -5, 0.5f, b.CreateVector(signature),
                                    with_offsets ? b.CreateVector(offsets) : 0);
  });
}

// A size of 0 leaves that table out altogether; any other size stores that many bytes. Callers can
// thus choose an absent, a short or a full table.
Bytes Jpeg(size_t lqt, size_t cqt) {
  return FinishTable([&](FBB& b) {
    const std::vector<uint8_t> l(lqt, 1), c(cqt, 2);
    return quarvex::CreateJPEGFrame(b, 9, 1, 2, 3, 4, 0.25f, 0, 0, 0, 1, 255, 8, 6,
                                    lqt ? b.CreateVector(l) : 0, cqt ? b.CreateVector(c) : 0);
  });
}

class StreamEventCasesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Dispatch(uint16_t message, const Bytes& body, bool error = false, bool compressed = false) {
    // Clearing first means that the returned events come from this one message, so an empty result
    // shows that it was dropped.
    client_->Clear();
    const Bytes sent = compressed ? testing::Deflate(body) : body;
    // An empty body goes in as a null pointer with size 0, because data() of an empty vector may
    // or may not be null.
    client_->HandleMessage(error, compressed, static_cast<quarvex::Message>(message), 0,
                           sent.empty() ? nullptr : reinterpret_cast<const char*>(sent.data()), sent.size());
    return client_->Events();
  }

  // Declared before client_, whose initialiser uses it; members are destroyed in reverse order, so
  // the context also outlives the client's last reference held here.
  boost::asio::io_context io_;
  boost::shared_ptr<StreamClient> client_ = boost::make_shared<StreamClient>(io_, nullptr);
};

TEST_F(StreamEventCasesTest, FramesReachTheirCallbacks) {
  for (const testing::StreamBody& c : testing::StreamBodies()) {
    SCOPED_TRACE(c.line);
    // Comparing with a list of one line also rules out a second event from the same frame.
    EXPECT_EQ(Dispatch(c.number, c.body), std::vector<std::string>{c.line});
    // The length prefix is read from the inflated bytes.
    EXPECT_EQ(Dispatch(c.number, c.body, false, true), std::vector<std::string>{c.line});
  }
}

TEST_F(StreamEventCasesTest, TheErrorBitStopsOnlyTheDetectorFramesAndTheTableEvents) {
  EXPECT_EQ(Dispatch(8010, StreamFrame(H264({}), kMedia), true).size(), 1u);
  // A generic lambda, because each Create function returns an offset of a different type. The
  // frames it builds carry no media bytes.
  const auto empty_frame = [](auto create) { return StreamFrame(FinishTable([&](FBB& b) { return create(b); }), {}); };
  EXPECT_EQ(Dispatch(8085, empty_frame([](FBB& b) { return quarvex::CreatePCMFrame(b, 8); }), true).size(), 1u);
  EXPECT_TRUE(Dispatch(8066, empty_frame([](FBB& b) { return quarvex::CreateObjectDetectorFrame(b); }), true).empty());
  EXPECT_TRUE(Dispatch(8132, empty_frame([](FBB& b) { return quarvex::CreateCoralDetectorFrame(b); }), true).empty());
  EXPECT_TRUE(Dispatch(8000, FinishTable([](FBB& b) { return quarvex::CreateControlStreamEnd(b, 3); }), true).empty());
  EXPECT_TRUE(Dispatch(8015, FinishTable([](FBB& b) {
                         // The codec index table is present here, so only the error bit can be
                         // what stops this event; the malformed case below leaves the table out
                         // instead.
                         return quarvex::CreateNewCodecIndex(b, 3, quarvex::CreateCodecIndex(b, 1));
                       }),
                       true)
                  .empty());
}

TEST_F(StreamEventCasesTest, MalformedFramesAreDropped) {
  Bytes bad_root = H264({});
  // A finished buffer starts with its 32-bit root offset, low byte first, so this puts the root at
  // least 240 bytes in.
  bad_root[0] = 0xf0;
  // Each body breaks one rule. Offsets 6 and 4 both lie within the eight media bytes, so only
  // their order is wrong; 9 is wrong by range alone.
  const struct {
    const char* name;
    uint16_t message;
    Bytes body;
  } cases[] = {
      {"three bytes", 8010, {1, 0, 0}},
      {"empty", 8010, {}},
      {"length one past the body", 8010, StreamFrame(H264({}), {}, 1)},
      {"length far past the body", 8010, StreamFrame(H264({}), kMedia, 0x7fffffff)},
      {"length that wraps in 32 bits", 8010, StreamFrame(H264({}), kMedia, 0xffffff00)},
      {"table cut short", 8010, StreamFrame(H264({}), kMedia, -4)},
      {"root outside the table", 8010, StreamFrame(bad_root, kMedia)},
      {"offsets going back", 8010, StreamFrame(H264({6, 4}), kMedia)},
      {"offset past the media", 8010, StreamFrame(H264({9}), kMedia)},
      {"H.265 offset past the media", 8054,
       StreamFrame(FinishTable([](FBB& b) {
               // An H.265 table has its own offsets field, so its range is tried separately, with
               // 100 against the same eight bytes.
               const std::vector<uint32_t> offsets = {100};
               return quarvex::CreateH265Frame(b, 1, 0, 0, false, 0, 0, 0, 0, false, b.CreateVector(offsets));
             }),
             kMedia)},
      {"codec index without its table", 8015, FinishTable([](FBB& b) { return quarvex::CreateNewCodecIndex(b, 3); })},
      {"stream end that does not verify", 8000, Bytes(16, 0xff)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Dispatch(c.message, c.body).empty()) << c.name;
  }
}

// A quantisation table shorter than 64 bytes would be read past its end: it travels as absent.
TEST_F(StreamEventCasesTest, ShortQuantisationTablesTravelAsAbsent) {
  // Full tables come first: they show that the null text is missing at 64 bytes, so finding it
  // below must come from the shorter sizes.
  const std::vector<std::string> full = Dispatch(8012, StreamFrame(Jpeg(64, 64), {0xFF}));
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].find("lqt=null"), std::string::npos) << full[0];
  EXPECT_EQ(full[0].find("cqt=null"), std::string::npos) << full[0];
  // One table is a single byte short and the other is not stored at all. Both read as null, yet
  // the frame itself is still delivered as one event.
  const std::vector<std::string> short_tables = Dispatch(8012, StreamFrame(Jpeg(63, 0), {0xFF}));
  ASSERT_EQ(short_tables.size(), 1u);
  EXPECT_NE(short_tables[0].find("lqt=null"), std::string::npos) << short_tables[0];
  EXPECT_NE(short_tables[0].find("cqt=null"), std::string::npos) << short_tables[0];
}

}  // namespace
}  // namespace quarvex::client
