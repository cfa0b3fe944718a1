// Routing by message number: every response number completes its own table, header-only
// replies without reading the body, numbers without a case are dropped without any effect.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/response_kinds.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::DispatchClient;

TEST(DispatchRoutingTest, EveryResponseNumberCompletesOnlyItsOwnTable) {
  // An unreadable error reply reaches every response case, whatever its body decoder; the
  // text names the record of the number (the golden list of record names is response_kinds.h).
  for (const RequestKind& kind : kRequestKinds) {
    // A fresh client for each kind keeps the checks below meaningful: with a shared one,
    // completions_ would hold two entries after the second kind, and index 0 would still be the
    // first kind's.
    DispatchClient client;
    client.HandleMessage(true, false, kind.message, 77, Bytes{});
    // ASSERT rather than EXPECT, because the next lines read element 0, which does not exist if
    // nothing completed.
    ASSERT_EQ(client.completions_.size(), 1u) << kind.request;
    EXPECT_EQ(client.completions_[0].message, kind.message) << kind.request;
    EXPECT_EQ(client.completions_[0].sequence, 77);
    EXPECT_EQ(client.completions_[0].error.code, 4);
    EXPECT_EQ(client.completions_[0].error.text,
              "struct quarvex::client::" + std::string(kind.record) + " Verification failed");
  }
}

TEST(DispatchRoutingTest, GoldenFailureTextsOfSomeRecords) {
  // Names that differ from their request's name keep their spelling.
  const struct {
    uint16_t message;
    const char* text;
  } cases[] = {
      {27, "struct quarvex::client::KEEPALIVERESPONSE Verification failed"},
      {18, "struct quarvex::client::CONTROLSTREAMRESPONSE Verification failed"},
      {73, "struct quarvex::client::GETOBJECTTRACKSTATISTICSSRESPONSE Verification failed"},
      {113, "struct quarvex::client::SUBSCRIBEFILESSTATISTICSRESPONSE Verification failed"},
      {114, "struct quarvex::client::UNSUBSCRIBEFILESSTATISTICSRESPONSE Verification failed"},
      {104, "struct quarvex::client::ADDBOOKMARKRESPONSE Verification failed"},
      {8053, "struct quarvex::client::GETCHILDFOLDERSRESPONSE Verification failed"},
  };
  for (const auto& c : cases) {
    DispatchClient client;
    // Three bytes cannot even hold the four-byte FlatBuffers root offset, so the error body is
    // unreadable and the completion carries the text that names the record.
    client.HandleMessage(true, false, c.message, 1, Bytes{1, 2, 3});
    ASSERT_EQ(client.completions_.size(), 1u);
    EXPECT_EQ(client.completions_[0].error.text, c.text);
  }
}

TEST(DispatchRoutingTest, HeaderOnlyRepliesSucceedWhateverTheirBody) {
  // Nothing, four stray bytes and a well-formed error 5. The code must still be 0 below, so the
  // third shows that a payload cannot turn a header-only reply into an error while the error bit
  // is clear.
  const Bytes bodies[] = {{}, {0xde, 0xad, 0xbe, 0xef}, testing::ErrorBody(5, "not read")};
  for (const RequestKind& kind : kRequestKinds) {
    if (kind.reply != ReplyBody::Header) continue;
    for (const Bytes& body : bodies) {
      DispatchClient client;
      client.HandleMessage(false, false, kind.message, 9, body);
      ASSERT_EQ(client.completions_.size(), 1u) << kind.request;
      EXPECT_EQ(client.completions_[0].message, kind.message);
      EXPECT_EQ(client.completions_[0].sequence, 9);
      EXPECT_EQ(client.completions_[0].error.code, 0);
      EXPECT_EQ(client.completions_[0].error.text, "");
    }
  }
}

TEST(DispatchRoutingTest, ControlStreamNumbersShareTheRecordButNotTheTable) {
  DispatchClient client;
  // Number 18 files its completion in the third of the four control stream tables; the checks for
  // empty tables catch a record that lands in a neighbour.
  client.HandleMessage(false, false, 18, 3, Bytes{});
  EXPECT_TRUE(client.controlstreamrequests_.Records().empty());
  EXPECT_TRUE(client.controlstream2requests_.Records().empty());
  ASSERT_EQ(client.controlstream3requests_.Records().size(), 1u);
  EXPECT_TRUE(client.controlstream4requests_.Records().empty());
}

TEST(DispatchRoutingTest, NumbersWithoutACaseAreDroppedAndTheNextFrameIsHandled) {
  const uint16_t dropped[] = {59, 86, 96, 97, 137, 500, 7999, 8055, 8102, 8103, 8104, 8111, 8152, 9000, 65535};
  // One client takes all 60 dropped frames (15 numbers, with and without the error bit, plain and
  // deflated), so the keepalive afterwards shows that they left it able to route.
  DispatchClient client;
  for (const uint16_t message : dropped) {
    for (const bool error : {false, true}) {
      client.HandleMessage(error, false, message, 1, testing::LogBody(1, 2, "x"));
      client.HandleMessage(error, true, message, 1, testing::Deflate(testing::LogBody(1, 2, "x")));
    }
  }
  EXPECT_EQ(client.Outcomes(), 0u);
  client.HandleMessage(false, false, 27, 4, Bytes{});
  ASSERT_EQ(client.keepaliverequests_.Records().size(), 1u);
  EXPECT_EQ(client.keepaliverequests_.Records()[0].first, 4);
}

TEST(DispatchRoutingTest, OnlyListedNumbersHaveACase) {
  // Walks the whole 16-bit range with an error reply: exactly the 132 response numbers answer.
  std::set<uint16_t> expected;
  for (const RequestKind& kind : kRequestKinds) expected.insert(kind.message);
  std::set<uint16_t> answered;
  DispatchClient client;
  // The counter is wider than a message number: a uint16_t would wrap from 65535 to 0 and the loop
  // would never end.
  for (uint32_t message = 0; message <= 0xffff; ++message) {
    const size_t before = client.completions_.size();
    client.HandleMessage(true, false, static_cast<uint16_t>(message), 0, Bytes{});
    // The client is shared across the whole walk, so it is the growth of completions_, not its
    // size, that tells whether this number answered.
    if (client.completions_.size() != before) answered.insert(static_cast<uint16_t>(message));
  }
  // Comparing the sets catches both a listed number that stays silent and an unlisted one that
  // answers. The fixed count below also fails when a number disappears from kRequestKinds and the
  // dispatch together, where the sets would still be equal.
  EXPECT_EQ(answered, expected);
  EXPECT_EQ(answered.size(), 132u);
  // Events ignore error replies.
  EXPECT_TRUE(client.serverlog_.empty());
  EXPECT_EQ(client.goodbyes_, 0);
}

TEST(DispatchRoutingTest, TwoRequestsOfOneTableEachGetTheirOwnSequence) {
  DispatchClient client;
  client.HandleMessage(false, false, 27, 11, Bytes{});
  // Same table, other outcome: code 3 and its text must land on sequence 12 and leave the entry of
  // sequence 11 at code 0, with the records in order of arrival.
  client.HandleMessage(true, false, 27, 12, testing::ErrorBody(3, "busy"));
  const auto& records = client.keepaliverequests_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 11);
  EXPECT_EQ(records[0].second.error.code, 0);
  EXPECT_EQ(records[1].first, 12);
  EXPECT_EQ(records[1].second.error.code, 3);
  EXPECT_EQ(records[1].second.error.text, "busy");
}

}  // namespace
}  // namespace quarvex::client
