/*
 * Checks the SOCKS5 message builders and the reply parser on plain byte vectors, without sockets.
 * The builders turn credentials or an address into the exact bytes to send. EvaluateSocks5Reply
 * looks at the bytes gathered so far and reports how many more to read, a finished address, or a
 * failure, so a caller can read a reply in steps.
 */
#include "sock/socks5_wire.h"

#include <gtest/gtest.h>

namespace {

using sock::Socks5ReplyState;

std::vector<uint8_t> V(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(Socks5Wire, Messages) {
  EXPECT_EQ(sock::Socks5Greeting({std::string(), std::string()}), V({5, 2, 0, 2}));
  // Absent credentials leave only method 0 on offer, whereas the empty strings above still add
  // method 2.
  EXPECT_EQ(sock::Socks5Greeting({std::nullopt, std::nullopt}), V({5, 1, 0}));
  EXPECT_EQ(sock::Socks5AuthRequest({"ab", "c"}), V({1, 2, 'a', 'b', 1, 'c'}));
  EXPECT_EQ(sock::Socks5AuthRequest({"", std::nullopt}), V({1, 0, 0}));
  EXPECT_EQ(sock::Socks5Request(sock::ROUTINGTYPE_CONNECT, {1, V({127, 0, 0, 1}), 1080}),
            V({5, 1, 0, 1, 0x7f, 0, 0, 1, 0x04, 0x38}));
  EXPECT_EQ(sock::Socks5Request(sock::ROUTINGTYPE_CONNECT, sock::Socks5NameAddress("ab", 0x1234)),
            V({5, 1, 0, 3, 2, 'a', 'b', 0x12, 0x34}));
}

TEST(Socks5Wire, ReplyEvaluation) {
  // The count in more leads to the next decision, not always to the end. For a name, 4 bytes ask
  // for 1, the length; a length of 3 then asks for 3 + 2 = 5. A refusal is decided before the
  // address type, so {5, 0xff, 0, 0} is refused, not malformed.
  const struct {
    std::vector<uint8_t> bytes;
    Socks5ReplyState::Kind kind;
    size_t more;
    std::string host;
    uint16_t port;
  } cases[] = {
      {{}, Socks5ReplyState::kNeedMore, 4, "", 0},
      {V({5, 0}), Socks5ReplyState::kNeedMore, 2, "", 0},
      {V({5, 0, 0, 1}), Socks5ReplyState::kNeedMore, 6, "", 0},
      {V({5, 0, 0, 1, 10, 0, 0, 1, 0x12, 0x34}), Socks5ReplyState::kDone, 0, "10.0.0.1", 0x1234},
      {V({5, 0, 0, 3}), Socks5ReplyState::kNeedMore, 1, "", 0},
      {V({5, 0, 0, 3, 3}), Socks5ReplyState::kNeedMore, 5, "", 0},
      {V({5, 0, 0, 3, 3, 'a', 'b', 'c', 0, 80}), Socks5ReplyState::kDone, 0, "abc", 80},
      {V({5, 0, 0, 3, 0, 0, 80}), Socks5ReplyState::kDone, 0, "", 80},
      {V({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}),
       Socks5ReplyState::kDone, 0, "::1", 1},
      {V({4, 0, 0, 1}), Socks5ReplyState::kMalformed, 0, "", 0},
      {V({5, 0, 1, 1}), Socks5ReplyState::kMalformed, 0, "", 0},
      {V({5, 0, 0, 2}), Socks5ReplyState::kMalformed, 0, "", 0},
      {V({5, 1, 0, 1}), Socks5ReplyState::kRefused, 0, "", 0},
      {V({5, 0xff, 0, 0}), Socks5ReplyState::kRefused, 0, "", 0},
  };
  for (const auto& c : cases) {
    const Socks5ReplyState state = sock::EvaluateSocks5Reply(c.bytes);
    EXPECT_EQ(state.kind, c.kind) << c.bytes.size();
    if (c.kind == Socks5ReplyState::kNeedMore) {
      EXPECT_EQ(state.more, c.more);
    }
    if (c.kind == Socks5ReplyState::kDone) {
      EXPECT_EQ(state.host, c.host);
      EXPECT_EQ(state.port, c.port);
    }
  }
}

}  // namespace
