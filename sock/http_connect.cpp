// The HTTP CONNECT handshake: CONNECT, at most one Digest challenge answered, 200 expected.
#include <optional>
#include <string_view>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "sock/digest_auth.h"
#include "sock/socket.h"
#include "utility/random.h"

namespace sock {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {
// A 407 page is small; a larger body is not worth draining.
constexpr uint64_t kMaxChallengeBody = 1 << 20;
constexpr uint32_t kClientNonceLength = 16;
}  // namespace

struct HttpHandshake {
  HTTPPARAMS params;
  Socket::HttpCompletion completion;
  boost::beast::flat_buffer buffer;
  std::optional<http::response_parser<http::string_body>> parser;
  std::string request;  // outlives its asynchronous write
  bool answered = false;  // the Digest answer has been sent
};

void Socket::HttpConnect(const std::string& proxyhostname, uint16_t proxyport,
                         const std::string& hostname, uint16_t port, const std::string& username,
                         const std::string& password, HttpCompletion completion) {
  auto state = std::make_shared<HttpHandshake>();
  state->params = {proxyhostname, proxyport, hostname, port, username, password};
  state->completion = std::move(completion);
  if (HasUnsafeHeaderChar(hostname) || HasUnsafeHeaderChar(username)) {
    boost::asio::post(resolver_.get_executor(), [state] { state->completion(InvalidArgument()); });
    return;
  }
  boost::system::error_code parse_error;
  const boost::asio::ip::address address =
      proxyhostname == "localhost" ? boost::asio::ip::make_address_v4("127.0.0.1")
                                   : boost::asio::ip::make_address(proxyhostname, parse_error);
  if (!parse_error) {
    StartHttpConnect(state, tcp::endpoint(address, proxyport));
    return;
  }
  auto self = shared_from_this();
  Resolve(proxyhostname, proxyport,
          [self, state](const boost::system::error_code& error, Endpoints endpoints) {
            self->HandleHttpResolve(state, error, endpoints);
          });
}

void Socket::HandleHttpResolve(const std::shared_ptr<HttpHandshake>& state,
                               const boost::system::error_code& error,
                               const Endpoints& endpoints) {
  if (error || endpoints.empty()) return state->completion(ProtocolError());
  // Only the first address of the proxy is tried.
  StartHttpConnect(state, endpoints.front());
}

void Socket::StartHttpConnect(const std::shared_ptr<HttpHandshake>& state,
                              const tcp::endpoint& endpoint) {
  auto self = shared_from_this();
  StartConnect(endpoint, [self, state](const boost::system::error_code& error) {
    self->HandleHttpConnect(state, error);
  });
}

void Socket::HandleHttpConnect(const std::shared_ptr<HttpHandshake>& state,
                               const boost::system::error_code& error) {
  if (error) return state->completion(ProtocolError());
  WriteHttpRequest(state, std::string());
}

void Socket::WriteHttpRequest(const std::shared_ptr<HttpHandshake>& state,
                              const std::string& authorization) {
  const HTTPPARAMS& p = state->params;
  state->request = ConnectRequest(p.hostname, p.port, p.proxyhostname, p.proxyport, authorization);
  auto self = shared_from_this();
  boost::asio::async_write(GetSocket(), boost::asio::buffer(state->request),
                           [self, state](const boost::system::error_code& error, size_t) {
                             if (error) return state->completion(error);
                             self->ReadHttpReply(state);
                           });
}

void Socket::ReadHttpReply(const std::shared_ptr<HttpHandshake>& state) {
  state->parser.emplace();
  state->parser->body_limit(kMaxChallengeBody);
  auto self = shared_from_this();
  // Only the header: a 2xx reply to CONNECT has no body, the tunnel starts after it.
  http::async_read_header(GetSocket(), state->buffer, *state->parser,
                          [self, state](const boost::system::error_code& error, size_t) {
                            if (error) return state->completion(error);
                            if (state->answered) return self->HandleHttpAuthResponse(state);
                            self->HandleHttpResponse(state);
                          });
}

void Socket::HandleHttpResponse(const std::shared_ptr<HttpHandshake>& state) {
  const auto& reply = state->parser->get();
  if (reply.result_int() == 200) return state->completion({});
  if (reply.result_int() != 407) return state->completion(ProtocolError());

  std::vector<std::string_view> challenges;
  for (auto [it, end] = reply.equal_range(http::field::proxy_authenticate); it != end; ++it) {
    challenges.emplace_back(it->value().data(), it->value().size());
  }
  const std::optional<DigestChallenge> challenge = ParseDigestChallenge(challenges);
  if (!challenge) return state->completion(ProtocolError());
  const HTTPPARAMS& p = state->params;
  const std::string authorization =
      DigestAuthorization(*challenge, p.username, p.password, HostPort(p.hostname, p.port),
                          utility::GenerateRandomString(kClientNonceLength));
  state->answered = true;

  const auto length = state->parser->content_length();
  if (!state->parser->chunked() && !(length && *length > 0)) {
    return WriteHttpRequest(state, authorization);
  }
  // The challenge page must be consumed, or it would be read as the next reply.
  auto self = shared_from_this();
  http::async_read(GetSocket(), state->buffer, *state->parser,
                   [self, state, authorization](const boost::system::error_code& error, size_t) {
                     if (error) return state->completion(error);
                     self->WriteHttpRequest(state, authorization);
                   });
}

void Socket::HandleHttpAuthResponse(const std::shared_ptr<HttpHandshake>& state) {
  if (state->parser->get().result_int() == 200) return state->completion({});
  state->completion(ProtocolError());
}

}  // namespace sock
