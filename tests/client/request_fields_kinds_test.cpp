// Every request kind of the one list has its two operations, frames under its own message
// number and is completed from its own pending table; and the four stream-control kinds,
// which share one response record, are four tables.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/schema/common_generated.h"
#include "tests/client/request_fields.h"


namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

// ---- The walk over the list, at compile time.

struct OperationName {
  std::string_view operation;
  std::string_view request;
};

constexpr OperationName kOperationNames[] = {
#define QUARVEX_OPERATION_NAME(Operation, request, parameters, arguments) {#Operation, #request},
    QUARVEX_REQUEST_OPERATIONS(QUARVEX_OPERATION_NAME)
#undef QUARVEX_OPERATION_NAME
};

constexpr OperationName kKindNames[] = {
#define QUARVEX_KIND_NAME(number, Request, request, RECORD, shape, reply, timeout) {#Request, #request},
    QUARVEX_REQUEST_KINDS(QUARVEX_KIND_NAME)
#undef QUARVEX_KIND_NAME
};

// How many rows of `names` are {operation, request}.
constexpr int Rows(const auto& names, std::string_view operation, std::string_view request) {
  int rows = 0;
  for (const OperationName& name : names) rows += name.operation == operation && name.request == request ? 1 : 0;
  return rows;
}

// Every kind has one operation row under its two names.
#define QUARVEX_CHECK_KIND(number, Request, request, RECORD, shape, reply, timeout)                        \
  static_assert(Rows(kOperationNames, #Request, #request) == 1,                                            \
                #Request ": no operation row, more than one, or one under another lower-case name");
QUARVEX_REQUEST_KINDS(QUARVEX_CHECK_KIND)
#undef QUARVEX_CHECK_KIND

// Every operation row is one kind of the list, under the kind's two names.
#define QUARVEX_CHECK_OPERATION(Operation, request, parameters, arguments)                             \
  static_assert(Rows(kKindNames, #Operation, #request) == 1 && Rows(kOperationNames, #Operation, #request) == 1, \
                #Operation ": not a kind of the list, or a second row");
QUARVEX_REQUEST_OPERATIONS(QUARVEX_CHECK_OPERATION)
#undef QUARVEX_CHECK_OPERATION

// ---- Both overloads of one operation, called with value-initialised arguments.

// Polls the request's end: its response's error code, or nothing while it waits.
using Outcome = std::function<std::optional<uint16_t>()>;

struct KindCall {
  std::string_view operation;
  std::function<Outcome(Client& client, bool callback)> send;
};

// Taking both overloads' addresses here is what fails to compile when either is missing.
template <typename Kind, typename... Args>
KindCall MakeCall(std::string_view operation,
                  boost::unique_future<typename Kind::Response> (Client::*future)(Args...),
                  boost::weak_ptr<ConnectionBlock> (Client::*callback)(
                      Args..., Client::RequestCallback<typename Kind::Response>)) {
  using Response = typename Kind::Response;
  return {operation, [future, callback](Client& client, bool withcallback) -> Outcome {
            if (withcallback) {
              auto code = std::make_shared<std::optional<uint16_t>>();
              (client.*callback)(std::decay_t<Args>{}...,
                                 [code](std::chrono::nanoseconds, const Response& response) {
                                   *code = response.error.code;
                                 });
              return [code] { return *code; };
            }
            auto pending = std::make_shared<boost::unique_future<Response>>((client.*future)(std::decay_t<Args>{}...));
            auto code = std::make_shared<std::optional<uint16_t>>();
            return [pending, code]() -> std::optional<uint16_t> {
              if (!*code && pending->is_ready()) *code = pending->get().error.code;
              return *code;
            };
          }};
}

const KindCall kCalls[] = {
#define QUARVEX_KIND_CALL(Operation, request, parameters, arguments) \
  MakeCall<kinds::request>(#Operation, &Client::Operation, &Client::Operation),
    QUARVEX_REQUEST_OPERATIONS(QUARVEX_KIND_CALL)
#undef QUARVEX_KIND_CALL
};

// The kind of the list that an operation sends, or null.
const RequestKind* KindOf(std::string_view operation) {
  for (const RequestKind& kind : kRequestKinds) {
    if (kind.request == operation) return &kind;
  }
  return nullptr;
}

Bytes ErrorBody(uint16_t code, const std::string& text) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(quarvex::CreateErrorResponse(builder, code, builder.CreateString(text)));
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A code that names the message number it was sent under.
uint16_t CodeFor(uint16_t message) { return static_cast<uint16_t>(1000 + message); }

TEST(RequestKinds, EveryKindHasItsOperations) {
  std::string missing;
  for (const OperationName& kind : kKindNames) {
    if (Rows(kOperationNames, kind.operation, kind.request) == 0) {
      missing += (missing.empty() ? "" : ", ") + std::string(kind.operation);
    }
  }
  EXPECT_EQ(missing, "") << "request kinds without operations";
}

// Each kind's two operations, in both forms, frame under the kind's number and are completed
// by an error reply under that number and their sequence: the reply reaches the kind's table.
TEST_F(ConnectionTest, EveryOperationFramesAndCompletesItsOwnKind) {
  for (const KindCall& call : kCalls) {
    const RequestKind* kind = KindOf(call.operation);
    ASSERT_NE(kind, nullptr) << call.operation;
    server_.Reply(kind->message, ErrorBody(CodeFor(kind->message), std::string(call.operation)),
                  quarvex::test::ReplyOptions{.flags = quarvex::test::kFlagError});
  }
  ASSERT_EQ(Connect(), boost::system::error_code());
  struct Sent {
    const RequestKind* kind;
    bool callback;
    Outcome outcome;
  };
  std::vector<Sent> sent;
  for (const KindCall& call : kCalls) {
    for (bool callback : {false, true}) sent.push_back({KindOf(call.operation), callback, call.send(*client_, callback)});
  }
  ASSERT_TRUE(server_.Await([&] {
    for (const Sent& request : sent) {
      if (!request.outcome()) return false;
    }
    return true;
  }));
  const std::vector<Frame> frames = server_.Frames();
  ASSERT_EQ(frames.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(std::string(sent[i].kind->request) + (sent[i].callback ? " (callback)" : " (future)"));
    EXPECT_EQ(frames[i].message, sent[i].kind->message);
    EXPECT_EQ(frames[i].sequence, i + 1);
    EXPECT_EQ(sent[i].outcome(), CodeFor(sent[i].kind->message));
  }
}

// ---- The four stream-control kinds: one record, four tables.

constexpr uint16_t kControlStreamMessages[] = {16, 17, 18, 19};
constexpr uint16_t kKeepAlive = 27;

TEST_F(ConnectionTest, ControlStreamRepliesCompleteOnlyTheirOwnKind) {
  server_.Reply(kKeepAlive, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  const boost::optional<uint64_t> none;
  std::vector<boost::unique_future<CONTROLSTREAMRESPONSE>> replies;
  replies.push_back(client_->ControlStream(7, 1, false, false, false, none, none, none, false));
  replies.push_back(client_->ControlStream2(7, 1, false, 0));
  replies.push_back(client_->ControlStream3(7, 1));
  replies.push_back(client_->ControlStream4(7, none));
  ASSERT_TRUE(server_.WaitForFrameCount(4));
  for (uint16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(server_.Frames()[i].message, kControlStreamMessages[i]);
    EXPECT_EQ(server_.Frames()[i].sequence, i + 1);
  }
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 4u);

  // Every kind's sequence answered under the next kind's number: no table holds that pair.
  for (uint16_t i = 0; i < 4; ++i) {
    const uint16_t other = kControlStreamMessages[(i + 1) % 4];
    server_.Send(Frame{other, static_cast<uint16_t>(i + 1), ErrorBody(900, "wrong kind"), quarvex::test::kFlagError});
  }
  // A reply behind them on the same connection: once it is handled, so are they.
  boost::unique_future<KEEPALIVERESPONSE> after = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(after));
  io_.poll();
  io_.restart();
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(replies[i].is_ready()) << "kind " << kControlStreamMessages[i];
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 4u);

  // The right number and sequence complete each one, in an order that differs from sending.
  for (uint16_t i : {2, 0, 3, 1}) {
    server_.Send(Frame{kControlStreamMessages[i], static_cast<uint16_t>(i + 1),
                       ErrorBody(static_cast<uint16_t>(600 + i), "own kind"), quarvex::test::kFlagError});
  }
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(WaitReady(replies[i])) << "kind " << kControlStreamMessages[i];
    EXPECT_EQ(replies[i].get().error.code, 600 + i);
  }
  EXPECT_EQ(client_->GetNumPendingControlStreams(), 0u);
}

}  // namespace
}  // namespace quarvex::client::testing
