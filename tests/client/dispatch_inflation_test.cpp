// Compressed bodies: inflated into one reusable buffer within 32 MiB (plus one step).

#include <gtest/gtest.h>

#include <string>

#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/log_bodies/log_bodies.h"
#include "utility/compression.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::DispatchClient;
using testing::LogBody;

using quarvex::test::kServerLogEvent;

// A server-log body of exactly `size` bytes: the message fills what the table leaves.
Bytes LogBodyOfSize(size_t size) {
  const size_t overhead = LogBody(1, 2, std::string()).size();
  Bytes body = LogBody(1, 2, std::string(size - overhead, 'q'));
  // The string's padding can shift the total by a few bytes; adjust the message to fit.
  const size_t first = body.size();
  if (first != size) body = LogBody(1, 2, std::string(size - overhead - (first - size), 'q'));
  return body;
}

TEST(DispatchInflationTest, BodyOfExactlyTheBoundIsDelivered) {
  const Bytes body = LogBodyOfSize(utility::kDecompressBound);
  ASSERT_EQ(body.size(), utility::kDecompressBound);
  DispatchClient client;
  client.HandleMessage(false, true, kServerLogEvent, 0, testing::Deflate(body));
  ASSERT_EQ(client.serverlog_.size(), 1u);
  EXPECT_GT(client.serverlog_[0].message.size(), utility::kDecompressBound - 64);

  // The buffer keeps its capacity; a small frame after the large one is read exactly.
  client.HandleMessage(false, true, kServerLogEvent, 0, testing::Deflate(LogBody(2, 3, "small")));
  ASSERT_EQ(client.serverlog_.size(), 2u);
  EXPECT_EQ(client.serverlog_[1].message, "small");
  EXPECT_GE(client.buffers_.inflate.Capacity(), utility::kDecompressBound);
}

TEST(DispatchInflationTest, BodyBeyondTheBoundIsDropped) {
  const Bytes body = LogBodyOfSize(utility::kDecompressBound + 4096 + 8);
  DispatchClient client;
  client.HandleMessage(false, true, kServerLogEvent, 0, testing::Deflate(body));
  // A response frame too: its request is not completed.
  client.HandleMessage(true, true, 27, 1, testing::Deflate(body));
  EXPECT_EQ(client.Outcomes(), 0u);
}

TEST(DispatchInflationTest, BadCompressedBodiesAreDroppedForEveryKindOfCase) {
  const Bytes good = testing::Deflate(LogBody(1, 2, "line"));
  Bytes truncated = good;
  truncated.resize(good.size() / 2);
  Bytes corrupted = good;
  corrupted[good.size() / 2] ^= 0x5a;
  const Bytes garbage = {0x13, 0x37, 0x00, 0xff, 0x42, 0x42, 0x42, 0x42};
  const Bytes empty;
  for (const Bytes* body : std::initializer_list<const Bytes*>{&truncated, &corrupted, &garbage, &empty}) {
    DispatchClient client;
    client.HandleMessage(false, true, kServerLogEvent, 0, *body);
    client.HandleMessage(false, true, 27, 1, *body);   // header only
    client.HandleMessage(true, true, 4, 1, *body);     // error reply
    client.HandleMessage(false, true, 37, 1, *body);   // server state
    client.HandleMessage(false, true, 8006, 0, *body); // goodbye
    EXPECT_EQ(client.Outcomes(), 0u);
    // The stream is reset for the next frame.
    client.HandleMessage(false, true, kServerLogEvent, 0, good);
    ASSERT_EQ(client.serverlog_.size(), 1u);
    EXPECT_EQ(client.serverlog_[0].message, "line");
  }
}

TEST(DispatchInflationTest, CompressedErrorReplyCarriesTheServerError) {
  DispatchClient client;
  client.HandleMessage(true, true, 4, 6, testing::Deflate(testing::ErrorBody(7, "refused")));
  ASSERT_EQ(client.addrecordingrequests_.Records().size(), 1u);
  EXPECT_EQ(client.addrecordingrequests_.Records()[0].second.error.code, 7);
  EXPECT_EQ(client.addrecordingrequests_.Records()[0].second.error.text, "refused");
}

}  // namespace
}  // namespace quarvex::client
