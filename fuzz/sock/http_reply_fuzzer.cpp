// A proxy's reply to CONNECT as the handshake reads it: the header through Beast's parser,
// then the Digest challenge of a 407 and the answer built from it, then the challenge page,
// drained only while the proxy keeps the connection. Feeding stops at the parser's first error,
// as the handshake does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "sock/digest_auth.h"

namespace http = boost::beast::http;

namespace {

// Feeds the parser until `done` or its first error; false on an error.
template <typename Done>
bool Feed(http::response_parser<http::string_body>& parser, const char* bytes, size_t size, size_t& used,
          Done done) {
  while (used < size && !done()) {
    boost::beast::error_code error;
    const size_t n = parser.put(boost::asio::buffer(bytes + used, size - used), error);
    used += n;
    if (error == http::error::need_more) return true;
    if (error) return false;
    if (n == 0) return true;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  http::response_parser<http::string_body> parser;
  parser.eager(false);
  parser.body_limit(1 << 20);
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t used = 0;
  if (!Feed(parser, bytes, size, used, [&] { return parser.is_header_done(); })) return 0;
  if (!parser.is_header_done()) return 0;
  const auto& reply = parser.get();
  std::vector<std::string_view> values;
  for (auto [it, end] = reply.equal_range(http::field::proxy_authenticate); it != end; ++it) {
    values.emplace_back(it->value().data(), it->value().size());
  }
  const auto challenge = sock::ParseDigestChallenge(values);
  if (challenge) {
    const std::string answer = sock::DigestAuthorization(*challenge, "user", "password",
                                                         sock::HostPort("::1", 80), "cnonce");
    // What goes back to the proxy stays one header line with only our own quotes.
    const auto quotes = std::count(answer.begin(), answer.end(), '"');
    if (answer.find_first_of("\r\n") != std::string::npos || quotes != (challenge->opaque ? 14 : 12)) {
      __builtin_trap();
    }
  }
  // A proxy that ends the connection gets the answer over a new one: nothing to drain.
  if (!reply.keep_alive()) return 0;
  parser.eager(true);
  Feed(parser, bytes, size, used, [&] { return parser.is_done(); });
  return 0;
}
