// Error replies: the server's code and text, or code 4 with the record's name when the body
// is not an error table.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "client/error_reply.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::DispatchClient;
using testing::ErrorBody;

// Each row sends its error table as the reply to message 4 on a client of its own, so one record
// and one completion are expected every time. A missing code reads as 0 and a missing text as the
// empty string.
TEST(DispatchErrorReplyTest, ServerCodeAndTextAreDelivered) {
  const struct {
    const char* name;
    Bytes body;
    uint16_t code;
    std::string text;
  } cases[] = {
      {"code and text", ErrorBody(7, "denied"), 7, "denied"},
      {"text without code", ErrorBody(std::nullopt, "only text"), 0, "only text"},
      {"code without text", ErrorBody(12, std::nullopt), 12, ""},
      {"empty table", ErrorBody(std::nullopt, std::nullopt), 0, ""},
      {"zero byte inside", ErrorBody(1, std::string("a\0b", 3)), 1, std::string("a\0b", 3)},
      {"largest code", ErrorBody(65535, "x"), 65535, "x"},
  };
  for (const auto& c : cases) {
    DispatchClient client;
    client.HandleMessage(true, false, 4, 21, c.body);
    const auto& records = client.addrecordingrequests_.Records();
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].first, 21) << c.name;
    EXPECT_EQ(records[0].second.error.code, c.code) << c.name;
    EXPECT_EQ(records[0].second.error.text, c.text) << c.name;
    // The error reply fills only the error; the record's own field keeps its default.
    EXPECT_EQ(records[0].second.token, 0u) << c.name;
    EXPECT_EQ(client.completions_.size(), 1u) << c.name;
  }
}

// Five bodies that are no error table: empty, too short, cut, a string without its terminator, and
// a root offset far outside. With the error bit set even the empty body gives code 4, while a
// keepalive reply with an empty body and no error bit completes with code 0.
TEST(DispatchErrorReplyTest, UnreadableBodiesGiveCodeFourWithTheRecordName) {
  Bytes truncated = ErrorBody(7, "a longer text that is cut");
  truncated.resize(truncated.size() - 8);
  Bytes unterminated = ErrorBody(7, "abc");
  // The length 4 takes in the literal's own terminator, so the search matches the text together
  // with its zero byte and at[3] is that zero.
  const std::string abc("abc", 4);
  const auto at = std::search(unterminated.begin(), unterminated.end(), abc.begin(), abc.end());
  ASSERT_NE(at, unterminated.end());
  // The stored length still says 3, so the string stays within the body. The verifier also wants a
  // zero byte after the text, and that check is the one that fails here.
  at[3] = 'd';  // the terminating zero of "abc"
  const Bytes bodies[] = {{}, Bytes(11, 0), truncated, unterminated, Bytes(64, 0xff)};
  for (const Bytes& body : bodies) {
    DispatchClient client;
    client.HandleMessage(true, false, 27, 2, body);
    const auto& records = client.keepaliverequests_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second.error.code, 4);
    EXPECT_EQ(records[0].second.error.text, "struct quarvex::client::KEEPALIVERESPONSE Verification failed");
  }
}

// The body is an error table, not a state, so the lists, the optional position and the numbers of
// the record must keep their defaults.
TEST(DispatchErrorReplyTest, ErrorReplyToTheStateGivesTheEmptyState) {
  DispatchClient client;
  client.HandleMessage(true, false, 37, 5, ErrorBody(2, "no"));
  const auto& records = client.subscriberequests_.Records();
  ASSERT_EQ(records.size(), 1u);
  const SUBSCRIBERESPONSE& record = records[0].second;
  EXPECT_EQ(record.error.code, 2);
  EXPECT_EQ(record.error.text, "no");
  EXPECT_TRUE(record.serverlogmessages.empty());
  EXPECT_FALSE(record.latlong.has_value());
  EXPECT_EQ(record.mqtt.port, 0);
  EXPECT_EQ(record.ldap.value2, 0);
}

TEST(DispatchErrorReplyTest, BodyAtAnOddAddressStillVerifies) {
  const Bytes body = ErrorBody(9, "odd");
  // Three spare bytes in front put the body at an odd address, since the vector's own storage
  // starts aligned. The size passed on is the body's, not the frame's.
  Bytes frame(body.size() + 3);
  std::copy(body.begin(), body.end(), frame.begin() + 3);
  DispatchClient client;
  client.HandleMessage(true, false, 104, 1, frame.data() + 3, body.size());
  ASSERT_EQ(client.addbookmarkrequests_.Records().size(), 1u);
  EXPECT_EQ(client.addbookmarkrequests_.Records()[0].second.error.code, 9);
  EXPECT_EQ(client.addbookmarkrequests_.Records()[0].second.error.text, "odd");
}

TEST(DispatchErrorReplyTest, UnreadableReplyTextOfAnyRecord) {
  EXPECT_EQ(UnreadableReply<ADDBOOKMARKRESPONSE>().text,
            "struct quarvex::client::ADDBOOKMARKRESPONSE Verification failed");
  EXPECT_EQ(UnreadableReply<ADDBOOKMARKRESPONSE>().code, 4);
  // The suffix begins with a space: 1 + 12 for "Verification" + 1 + 6 for "failed" = 20.
  EXPECT_EQ(kVerificationFailedSuffix.size(), 20u);
}

}  // namespace
}  // namespace quarvex::client
