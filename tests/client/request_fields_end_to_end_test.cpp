// Every request kind end to end: sent to the fake server, answered with success, with a server
// error or with an unreadable body, and completed exactly once with the code that answer gives.
#include <map>
#include <set>
#include <string>

#include "client/response_kinds.h"
#include "support/reply_bodies/reply_bodies.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// The code a request of `kind` completes with when its answer is `mode`.
uint16_t ExpectedCode(const RequestKind& kind, ReplyMode mode) {
  switch (mode) {
    case ReplyMode::kSuccess:
      return 0;
    case ReplyMode::kServerError:
      return kServerErrorCode;
    case ReplyMode::kUnreadable:
      if (kind.reply == ReplyBody::Header) return 0;  // the body of such a reply is never read
      return kind.message == 74 ? 9 : 4;              // EnumSerialPorts says 9 for it
  }
  return 0;
}

// One call per request kind: the first row of each kind.
std::map<uint16_t, const RequestRow*> OneRowPerKind() {
  std::map<uint16_t, const RequestRow*> rows;
  for (const RequestRow* row : RegisteredRows()) rows.emplace(row->message, row);
  return rows;
}

class EndToEndTest : public ConnectionTest, public ::testing::WithParamInterface<ReplyMode> {};

TEST_P(EndToEndTest, EveryKindCompletesOnceWithItsAnswer) {
  const ReplyMode mode = GetParam();
  AnswerEveryKind(server_, mode);
  ASSERT_EQ(Connect(), boost::system::error_code());
  const std::map<uint16_t, const RequestRow*> rows = OneRowPerKind();
  std::map<uint16_t, std::vector<Error>> completions;
  for (const auto& [message, row] : rows) {
    row->call(*client_, true, [&completions, message](const Error& error) { completions[message].push_back(error); });
  }
  ASSERT_TRUE(server_.Await([&] { return completions.size() == rows.size(); })) << completions.size() << " of "
                                                                              << rows.size() << " completed";
  // A keep-alive answered behind all of them: any second completion would have arrived by now.
  boost::unique_future<KEEPALIVERESPONSE> barrier = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(barrier));
  for (const RequestKind& kind : kRequestKinds) {
    if (rows.count(kind.message) == 0) continue;
    SCOPED_TRACE(std::string(kind.request));
    const std::vector<Error>& errors = completions[kind.message];
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ExpectedCode(kind, mode)) << errors[0].text;
    if (mode == ReplyMode::kServerError) {
      EXPECT_EQ(errors[0].text, kServerErrorText);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, EndToEndTest,
                         ::testing::Values(ReplyMode::kSuccess, ReplyMode::kServerError, ReplyMode::kUnreadable),
                         [](const ::testing::TestParamInfo<ReplyMode>& info) {
                           switch (info.param) {
                             case ReplyMode::kSuccess:
                               return std::string("Success");
                             case ReplyMode::kServerError:
                               return std::string("ServerError");
                             case ReplyMode::kUnreadable:
                               return std::string("Unreadable");
                           }
                           return std::string();
                         });

// Every request kind has its row, so that the walk above leaves none out.
TEST(RequestRowsTest, EveryKindHasARow) {
  std::set<uint16_t> missing;
  for (const RequestKind& kind : kRequestKinds) missing.insert(kind.message);
  for (const RequestRow* row : RegisteredRows()) missing.erase(row->message);
  std::string names;
  for (const RequestKind& kind : kRequestKinds) {
    if (missing.count(kind.message)) names += std::string(kind.request) + " ";
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " kinds without a row: " << names;
}

}  // namespace
}  // namespace quarvex::client::testing
