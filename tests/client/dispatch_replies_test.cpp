// Replies with a body of their own, decoded into their records.

#include <gtest/gtest.h>

#include <string>

#include <flatbuffers/flatbuffers.h>

#include "client/schema/server_settings_generated.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"

namespace quarvex::client {
namespace {

using testing::Bytes;
using testing::DispatchClient;
using testing::ErrorBody;

constexpr uint16_t kGetAuthenticationNonce = 22;

// Copies the finished bytes out, because the buffer belongs to the builder and is gone once the
// calling function returns.
Bytes Finished(flatbuffers::FlatBufferBuilder& builder) {
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

Bytes NonceBody(const std::string& nonce) {
  flatbuffers::FlatBufferBuilder builder;
  // The string is built as an argument, before the table is begun; FlatBuffers does not allow a
  // string to be created while a table is open.
  builder.Finish(quarvex::CreateGetAuthenticationNonceResponse(builder, builder.CreateString(nonce)));
  return Finished(builder);
}

// Leaves the field out of the table altogether. The body is still well formed, so it passes
// verification and fails later, with code 9 instead of 4.
Bytes NonceBodyWithoutNonce() {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(quarvex::CreateGetAuthenticationNonceResponse(builder));
  return Finished(builder);
}

TEST(DispatchRepliesTest, GetAuthenticationNonce) {
  Bytes cut = NonceBody("a nonce long enough to be cut");
  // A string is built before its table and so lies behind it in the buffer: the ten bytes cut off
  // belong to the nonce, and its stored length now runs past the end.
  cut.resize(cut.size() - 10);
  const struct {
    const char* name;
    bool error;
    Bytes body;
    // 0 for a decoded nonce, 4 for a body that does not verify, 9 for one that verifies without a
    // nonce; with the error bit set it is the server's own code.
    uint16_t code;
    std::string text;
    std::string nonce;
  } cases[] = {
      {"nonce", false, NonceBody("4f2a9c"), 0, "", "4f2a9c"},
      {"empty nonce is a nonce", false, NonceBody(""), 0, "", ""},
      {"zero byte inside", false, NonceBody(std::string("a\0b", 3)), 0, "", std::string("a\0b", 3)},
      {"missing nonce", false, NonceBodyWithoutNonce(), 9, "GetAuthenticationNonceResponse missing nonce", ""},
      {"empty body", false, {}, 4, "GetAuthenticationNonceResponse verification failed", ""},
      {"short body", false, Bytes(11, 0), 4, "GetAuthenticationNonceResponse verification failed", ""},
      {"cut body", false, cut, 4, "GetAuthenticationNonceResponse verification failed", ""},
      {"garbage", false, Bytes(64, 0xff), 4, "GetAuthenticationNonceResponse verification failed", ""},
      {"error reply", true, ErrorBody(3, "no nonce for you"), 3, "no nonce for you", ""},
  };
  for (const auto& c : cases) {
    DispatchClient client;
    client.HandleMessage(c.error, false, kGetAuthenticationNonce, 9, c.body);
    const auto& records = client.getauthenticationnoncerequests_.Records();
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].first, 9) << c.name;
    EXPECT_EQ(records[0].second.error.code, c.code) << c.name;
    EXPECT_EQ(records[0].second.error.text, c.text) << c.name;
    // Every failure leaves the nonce empty. An empty nonce is also a valid answer, so only the
    // code tells the two apart.
    EXPECT_EQ(records[0].second.nonce, c.nonce) << c.name;
  }
}

}  // namespace
}  // namespace quarvex::client
