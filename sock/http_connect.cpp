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
  Endpoints endpoints;  // the proxy's addresses, tried in turn
  size_t index = 0;     // the address in use
  boost::beast::flat_buffer buffer;
  std::optional<http::response_parser<http::string_body>> parser;
  std::string request;  // outlives its asynchronous write
  std::optional<DigestChallenge> challenge;  // set once the answer is due
  bool reconnected = false;  // the answer went over a new connection
  bool staleanswered = false;  // a stale nonce was answered once more
};

namespace {

bool IsHttpError(const boost::system::error_code& error) {
  return error.category() == http::make_error_code(http::error::end_of_stream).category();
}

// The Digest challenge of a 407 reply, if it carries one we can answer.
std::optional<DigestChallenge> ChallengeOf(const http::response<http::string_body>& reply) {
  std::vector<std::string_view> challenges;
  for (auto [it, end] = reply.equal_range(http::field::proxy_authenticate); it != end; ++it) {
    challenges.emplace_back(it->value().data(), it->value().size());
  }
  return ParseDigestChallenge(challenges);
}

// The proxy ended the connection that carried its challenge.
bool IsConnectionEnd(const boost::system::error_code& error) {
  return error == http::error::end_of_stream || error == http::error::partial_message ||
         error == boost::asio::error::eof || error == boost::asio::error::connection_reset ||
         error == boost::asio::error::broken_pipe;
}

}  // namespace

void Socket::HttpConnect(const std::string& proxyhostname, uint16_t proxyport,
                         const std::string& hostname, uint16_t port, const std::string& username,
                         const std::string& password, HttpCompletion completion) {
  auto state = std::make_shared<HttpHandshake>();
  state->params = {proxyhostname, proxyport, hostname, port, username, password};
  state->completion = std::move(completion);
  if (HasUnsafeHeaderChar(hostname) || HasUnsafeHeaderChar(username)) {
    boost::asio::post(strand_, [self = shared_from_this(), state] { self->FinishHttp(state, InvalidArgument()); });
    return;
  }
  boost::system::error_code parse_error;
  const boost::asio::ip::address address =
      proxyhostname == "localhost" ? boost::asio::ip::make_address_v4("127.0.0.1")
                                   : boost::asio::ip::make_address(proxyhostname, parse_error);
  if (!parse_error) {
    state->endpoints.emplace_back(address, proxyport);
    StartHttpConnect(state);
    return;
  }
  auto self = shared_from_this();
  ResolveOnStrand(proxyhostname, proxyport,
                  [self, state](const boost::system::error_code& error, Endpoints endpoints) {
                    self->HandleHttpResolve(state, error, endpoints);
                  });
}

void Socket::FinishHttp(const std::shared_ptr<HttpHandshake>& state, const boost::system::error_code& error) {
  // Checked on the strand, where Close closes the socket: a step that completed before the
  // close got its turn, even with success, is not reported for an attempt Close has ended.
  state->completion(Abandoned() ? boost::asio::error::operation_aborted : error);
}

void Socket::FailHttp(const std::shared_ptr<HttpHandshake>& state, const boost::system::error_code& error) {
  // The parser's categories stay inside; a cut or malformed exchange is a protocol error.
  FinishHttp(state, IsHttpError(error) || error == boost::asio::error::eof ? ProtocolError() : error);
}

void Socket::HandleHttpResolve(const std::shared_ptr<HttpHandshake>& state,
                               const boost::system::error_code& error,
                               const Endpoints& endpoints) {
  if (error || endpoints.empty()) return FinishHttp(state, ProtocolError());
  state->endpoints = endpoints;
  StartHttpConnect(state);
}

void Socket::StartHttpConnect(const std::shared_ptr<HttpHandshake>& state) {
  auto self = shared_from_this();
  StartConnect(state->endpoints[state->index], [self, state](const boost::system::error_code& error) {
    self->HandleHttpConnect(state, error);
  });
}

void Socket::HandleHttpConnect(const std::shared_ptr<HttpHandshake>& state,
                               const boost::system::error_code& error) {
  if (!error) {
    if (!state->challenge) return WriteHttpRequest(state, std::string());
    return AnswerHttpChallenge(state);
  }
  if (Abandoned() || error == boost::asio::error::operation_aborted) {
    return FinishHttp(state, boost::asio::error::operation_aborted);
  }
  // The re-connect for the answer goes to the address that sent the challenge only.
  if (state->challenge || ++state->index >= state->endpoints.size()) {
    return FinishHttp(state, ProtocolError());
  }
  boost::system::error_code ignored;
  GetSocket().close(ignored);
  StartHttpConnect(state);
}

void Socket::WriteHttpRequest(const std::shared_ptr<HttpHandshake>& state,
                              const std::string& authorization) {
  const HTTPPARAMS& p = state->params;
  state->request = ConnectRequest(p.hostname, p.port, p.proxyhostname, p.proxyport, authorization);
  auto self = shared_from_this();
  boost::asio::async_write(GetSocket(), boost::asio::buffer(state->request),
                           boost::asio::bind_executor(strand_, [self, state](const boost::system::error_code& error,
                                                                             size_t) {
                             if (error) {
                               if (state->challenge && !state->reconnected && IsConnectionEnd(error)) {
                                 return self->ReconnectHttp(state);
                               }
                               return self->FailHttp(state, error);
                             }
                             self->ReadHttpReply(state);
                           }));
}

void Socket::ReadHttpReply(const std::shared_ptr<HttpHandshake>& state) {
  state->parser.emplace();
  state->parser->body_limit(kMaxChallengeBody);
  auto self = shared_from_this();
  // Only the header: a 2xx reply to CONNECT has no body, the tunnel starts after it.
  http::async_read_header(
      GetSocket(), state->buffer, *state->parser,
      boost::asio::bind_executor(strand_, [self, state](const boost::system::error_code& error, size_t) {
        if (error) {
          // A proxy may close its kept-alive connection while the answer is on the way.
          if (state->challenge && !state->reconnected && IsConnectionEnd(error) && state->buffer.size() == 0) {
            return self->ReconnectHttp(state);
          }
          return self->FailHttp(state, error);
        }
        if (state->challenge) return self->HandleHttpAuthResponse(state);
        self->HandleHttpResponse(state);
      }));
}

void Socket::HandleHttpResponse(const std::shared_ptr<HttpHandshake>& state) {
  const auto& reply = state->parser->get();
  if (reply.result_int() == 200) return FinishHttp(state, {});
  if (reply.result_int() != 407) return FinishHttp(state, ProtocolError());
  std::optional<DigestChallenge> challenge = ChallengeOf(reply);
  if (!challenge) return FinishHttp(state, ProtocolError());
  TakeChallenge(state, std::move(*challenge));
}

void Socket::TakeChallenge(const std::shared_ptr<HttpHandshake>& state, DigestChallenge challenge) {
  state->challenge = std::move(challenge);
  const auto& reply = state->parser->get();
  // Closes after its challenge: "Connection: close", or HTTP/1.0 without keep-alive.
  if (!reply.keep_alive()) return ReconnectHttp(state);
  const auto length = state->parser->content_length();
  if (!state->parser->chunked() && !(length && *length > 0)) return AnswerHttpChallenge(state);
  // The challenge page must be consumed, or it would be read as the next reply.
  auto self = shared_from_this();
  http::async_read(GetSocket(), state->buffer, *state->parser,
                   boost::asio::bind_executor(strand_, [self, state](const boost::system::error_code& error, size_t) {
                     if (error) return self->FailHttp(state, error);
                     self->AnswerHttpChallenge(state);
                   }));
}

void Socket::AnswerHttpChallenge(const std::shared_ptr<HttpHandshake>& state) {
  const HTTPPARAMS& p = state->params;
  // A fresh client nonce for every answer, also the one sent again after a re-connect.
  const std::string authorization =
      DigestAuthorization(*state->challenge, p.username, p.password, HostPort(p.hostname, p.port),
                          utility::GenerateRandomString(kClientNonceLength));
  WriteHttpRequest(state, authorization);
}

void Socket::ReconnectHttp(const std::shared_ptr<HttpHandshake>& state) {
  if (state->reconnected) return FinishHttp(state, ProtocolError());
  state->reconnected = true;
  state->buffer.clear();
  boost::system::error_code ignored;
  GetSocket().close(ignored);
  StartHttpConnect(state);
}

void Socket::HandleHttpAuthResponse(const std::shared_ptr<HttpHandshake>& state) {
  const auto& reply = state->parser->get();
  if (reply.result_int() == 200) return FinishHttp(state, {});
  // A stale nonce (RFC 7616 section 3.3): the answer was right, but its nonce expired meanwhile.
  // It goes once more with the new nonce, over a new connection if the proxy ends this one; a
  // second stale one is refused like any other 407.
  if (reply.result_int() == 407 && !state->staleanswered) {
    std::optional<DigestChallenge> challenge = ChallengeOf(reply);
    if (challenge && challenge->stale) {
      state->staleanswered = true;
      state->reconnected = false;
      return TakeChallenge(state, std::move(*challenge));
    }
  }
  FinishHttp(state, ProtocolError());
}

}  // namespace sock
