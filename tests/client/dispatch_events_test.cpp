// The live server log (8039) and the server's goodbye (8006) through the dispatch.

#include <gtest/gtest.h>

#include <string>

#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/log_bodies/log_bodies.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::DispatchClient;
using testing::LogBody;
using testing::LogLine;

using quarvex::test::kServerLogEvent;
constexpr uint16_t kGoodbye = 8006;

// Four frames with one oddity each: a plain line, a sequence number and an unnamed severity, a
// compressed body, an empty text. All are delivered in the order sent, so the compressed one keeps
// its place between plain ones.
TEST(DispatchEventsTest, ServerLogLinesArriveInOrderWithTheirArguments) {
  DispatchClient client;
  client.HandleMessage(false, false, kServerLogEvent, 0, LogBody(1700000000123ull, 2, "started"));
  // An event needs no sequence number, and 55 does not stop it. The time has all 64 bits set and
  // the severity is passed on as the number 9, so neither is clamped or checked against a range.
  client.HandleMessage(false, false, kServerLogEvent, 55, LogBody(0xffffffffffffffffull, 9, "odd severity"));
  client.HandleMessage(false, true, kServerLogEvent, 0, testing::Deflate(LogBody(3, 4, "compressed")));
  // An empty text is still a text and is delivered; only a body without the message field is
  // dropped, as a row of the dropped frames shows.
  client.HandleMessage(false, false, kServerLogEvent, 0, LogBody(4, 5, ""));
  const std::vector<LogLine> expected = {{1700000000123ull, Severity::Info, "started"},
                                         {0xffffffffffffffffull, static_cast<Severity>(9), "odd severity"},
                                         {3, Severity::Error, "compressed"},
                                         {4, Severity::Critical, ""}};
  EXPECT_EQ(client.serverlog_, expected);
  EXPECT_TRUE(client.completions_.empty());
}

TEST(DispatchEventsTest, ServerLogTextKeepsAZeroByteInside) {
  DispatchClient client;
  // The explicit length 3 keeps the part after the zero byte; built from the literal alone the
  // string would end at "a".
  client.HandleMessage(false, false, kServerLogEvent, 0, LogBody(1, 1, std::string("a\0b", 3)));
  ASSERT_EQ(client.serverlog_.size(), 1u);
  EXPECT_EQ(client.serverlog_[0].message, std::string("a\0b", 3));
}

TEST(DispatchEventsTest, ServerLogFramesThatAreDropped) {
  Bytes truncated = LogBody(1, 2, "cut short");
  truncated.resize(truncated.size() - 6);
  Bytes bad_root = LogBody(1, 2, "root offset outside");
  // The first four bytes hold the root offset, low byte first. With 0xf0 there the offset is at
  // least 240, past the end of this short body.
  bad_root[0] = 0xf0;
  const struct {
    const char* name;
    bool error;
    Bytes body;
  } cases[] = {
      {"error bit", true, LogBody(1, 2, "valid")},
      {"no message field", false, LogBody(1, 2, std::nullopt)},
      {"empty body", false, Bytes{}},
      {"under 12 bytes", false, Bytes(11, 0)},
      {"truncated", false, truncated},
      {"root outside", false, bad_root},
  };
  for (const auto& c : cases) {
    DispatchClient client;
    client.HandleMessage(c.error, false, kServerLogEvent, 0, c.body);
    // Outcomes() also counts goodbyes, so 0 says more than an empty log: nothing at all came of
    // the frame.
    EXPECT_EQ(client.Outcomes(), 0u) << c.name;
  }
}

TEST(DispatchEventsTest, ServerLogBodyAtAnOddAddressIsReadFromAnAlignedCopy) {
  // The eight bytes of the time all differ, so a read that is shifted or in the wrong byte order
  // gives another value.
  const Bytes body = LogBody(0x0102030405060708ull, 3, "unaligned");
  Bytes frame(body.size() + 1);
  std::copy(body.begin(), body.end(), frame.begin() + 1);
  DispatchClient client;
  client.HandleMessage(false, false, kServerLogEvent, 0, frame.data() + 1, body.size());
  ASSERT_EQ(client.serverlog_.size(), 1u);
  EXPECT_EQ(client.serverlog_[0].time, 0x0102030405060708ull);
  EXPECT_EQ(client.serverlog_[0].message, "unaligned");
}

TEST(DispatchEventsTest, GoodbyeIsCalledWhateverItsBodyUnlessTheErrorBitIsSet) {
  DispatchClient client;
  client.HandleMessage(false, false, kGoodbye, 0, Bytes{});
  // These three bytes are no table, yet the goodbye is delivered, because its body is not
  // examined.
  client.HandleMessage(false, false, kGoodbye, 0, Bytes{0xff, 0x00, 0x13});
  EXPECT_EQ(client.goodbyes_, 2);
  client.HandleMessage(true, false, kGoodbye, 0, Bytes{});
  EXPECT_EQ(client.goodbyes_, 2);
  EXPECT_EQ(client.Outcomes(), 2u);
}

TEST(DispatchEventsTest, GoodbyeWithAnUninflatableBodyIsDropped) {
  DispatchClient client;
  // Inflation comes before the event is handled, so a bad compressed body drops even an event
  // whose plain body does not matter.
  client.HandleMessage(false, true, kGoodbye, 0, Bytes{1, 2, 3});
  EXPECT_EQ(client.goodbyes_, 0);
}

}  // namespace
}  // namespace quarvex::client
