// A proxy's reply to CONNECT as the handshake reads it: the header through Beast's parser,
// then the Digest challenge of a 407 and the answer built from it.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  http::response_parser<http::string_body> parser;
  parser.eager(false);
  parser.body_limit(1 << 20);
  boost::beast::error_code error;
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t used = 0;
  while (used < size && !parser.is_header_done()) {
    const size_t n = parser.put(boost::asio::buffer(bytes + used, size - used), error);
    if (error || n == 0) break;
    used += n;
  }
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
  // The challenge page is drained before the answer goes out.
  while (used < size && !parser.is_done()) {
    const size_t n = parser.put(boost::asio::buffer(bytes + used, size - used), error);
    if (error || n == 0) break;
    used += n;
  }
  return 0;
}
