// The SOCKS5 handshake: greeting, optional user name and password, one request per queued
// destination until the proxy accepts one.
#include <deque>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "sock/socket.h"

namespace sock {

using boost::asio::ip::tcp;

// Everything one handshake needs between its asynchronous steps. The handler of the pending step
// holds the shared pointer, so the buffers outlive the operation that uses them. Only one step is
// in flight at a time, so the fields need no lock.
struct Socks5Handshake {
  ROUTINGTYPE command;
  std::string proxyhostname;
  uint16_t proxyport;
  std::deque<DESTADDRESS> destinations;  // tried from the front
  SOCKSPARAMS credentials;
  Socket::Socks5Completion completion;
  Endpoints proxy_endpoints;
  size_t proxy_index = 0;
  std::vector<uint8_t> out;    // the message being written
  std::vector<uint8_t> reply;  // the reply bytes read so far
};

namespace {

DESTADDRESS AddressEntry(const boost::asio::ip::address& address, uint16_t port) {
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    return {1, {bytes.begin(), bytes.end()}, port};
  }
  const auto bytes = address.to_v6().to_bytes();
  return {4, {bytes.begin(), bytes.end()}, port};
}

}  // namespace

// Fills the queue of destinations, then goes on to ResolveSocks5Proxy. A literal address or a name
// left to the proxy gives one entry; a name resolved here gives one per address found, and that
// look-up comes before the proxy's.
void Socket::Socks5Connect(ROUTINGTYPE command, const std::string& proxyhostname,
                           uint16_t proxyport, const std::string& hostname, uint16_t port,
                           bool remotedns, const std::string& username,
                           const std::string& password, Socks5Completion completion) {
  auto state = std::make_shared<Socks5Handshake>();
  state->command = command;
  state->proxyhostname = proxyhostname;
  state->proxyport = proxyport;
  state->credentials = {username, password};
  state->completion = std::move(completion);

  boost::system::error_code parse_error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(hostname, parse_error);
  if (!parse_error) {
    state->destinations.push_back(AddressEntry(address, port));
    return ResolveSocks5Proxy(state);
  }
  // The wire has a single length byte for a name, so 255 bytes is the most it can carry.
  if (hostname.size() > kSocks5MaxName) {
    // Reported from the I/O context, as every other outcome.
    boost::asio::post(strand_, [self = shared_from_this(), state] { self->FailSocks5(state); });
    return;
  }
  if (remotedns) {
    state->destinations.push_back(Socks5NameAddress(hostname, port));
    return ResolveSocks5Proxy(state);
  }
  auto self = shared_from_this();
  ResolveOnStrand(hostname, port, [self, state](const boost::system::error_code& error, Endpoints endpoints) {
    self->HandleSocks5DestinationResolve(state, error, endpoints);
  });
}

// The one place that runs the completion. Each path must end here once and start nothing
// afterwards, since no flag guards against a second call.
void Socket::FinishSocks5(const std::shared_ptr<Socks5Handshake>& state, const boost::system::error_code& error,
                          const std::string& host, uint16_t port) {
  // As FinishHttp: after Close, also a proxy's success or a read that Close cut is operation_aborted.
  if (Abandoned()) return state->completion(boost::asio::error::operation_aborted, std::string(), 0);
  state->completion(error, host, port);
}

void Socket::FailSocks5(const std::shared_ptr<Socks5Handshake>& state) {
  FinishSocks5(state, ProtocolError(), std::string(), 0);
}

void Socket::HandleSocks5DestinationResolve(const std::shared_ptr<Socks5Handshake>& state,
                                            const boost::system::error_code& error,
                                            const Endpoints& endpoints) {
  if (error) return FailSocks5(state);
  for (const tcp::endpoint& endpoint : endpoints) {
    state->destinations.push_back(AddressEntry(endpoint.address(), endpoint.port()));
  }
  // A look-up may succeed without addresses. SendSocks5Request takes the front entry unchecked, so
  // the queue must not be empty from here on.
  if (state->destinations.empty()) return FailSocks5(state);
  ResolveSocks5Proxy(state);
}

void Socket::ResolveSocks5Proxy(const std::shared_ptr<Socks5Handshake>& state) {
  auto self = shared_from_this();
  ResolveOnStrand(state->proxyhostname, state->proxyport,
          [self, state](const boost::system::error_code& error, Endpoints endpoints) {
            self->HandleSocks5ProxyResolve(state, error, endpoints);
          });
}

void Socket::HandleSocks5ProxyResolve(const std::shared_ptr<Socks5Handshake>& state,
                                      const boost::system::error_code& error,
                                      const Endpoints& endpoints) {
  if (error || endpoints.empty()) return FailSocks5(state);
  state->proxy_endpoints = endpoints;
  state->proxy_index = 0;
  ConnectSocks5Proxy(state);
}

// Also the way back after a refused destination: the index is then unchanged, so the same proxy
// address is used, and greeting and authentication run again on the new connection.
void Socket::ConnectSocks5Proxy(const std::shared_ptr<Socks5Handshake>& state) {
  auto self = shared_from_this();
  StartConnect(state->proxy_endpoints[state->proxy_index],
               [self, state](const boost::system::error_code& error) {
                 self->HandleSocks5Connect(state, error);
               });
}

void Socket::HandleSocks5Connect(const std::shared_ptr<Socks5Handshake>& state,
                                 const boost::system::error_code& error) {
  if (!error) return SendSocks5Greeting(state);
  // An abort ends the handshake instead of counting as a failed address, which would move on to
  // the next one.
  if (Abandoned() || error == boost::asio::error::operation_aborted) {
    return FinishSocks5(state, boost::asio::error::operation_aborted, std::string(), 0);
  }
  if (++state->proxy_index >= state->proxy_endpoints.size()) return FailSocks5(state);
  boost::system::error_code ignored;
  // An open socket keeps its address family, so it is closed before an address that may be of the
  // other one.
  GetSocket().close(ignored);
  ConnectSocks5Proxy(state);
}

// For replies of a known length, here the two-byte method and authentication replies. `next` runs
// only once all `reply_size` bytes are in, so it may index them unchecked. `out` must stay
// unchanged until the write completes.
void Socket::Socks5Exchange(const std::shared_ptr<Socks5Handshake>& state, size_t reply_size,
                            void (Socket::*next)(const std::shared_ptr<Socks5Handshake>&)) {
  auto self = shared_from_this();
  boost::asio::async_write(
      GetSocket(), boost::asio::buffer(state->out),
      boost::asio::bind_executor(strand_, [self, state, reply_size, next](const boost::system::error_code& error,
                                                                          size_t) {
        if (error) return self->FailSocks5(state);
        state->reply.assign(reply_size, 0);
        boost::asio::async_read(self->GetSocket(), boost::asio::buffer(state->reply),
                                boost::asio::bind_executor(self->strand_, [self, state, next](
                                                                              const boost::system::error_code& error,
                                                                              size_t) {
                                  if (error) return self->FailSocks5(state);
                                  ((*self).*next)(state);
                                }));
      }));
}

void Socket::SendSocks5Greeting(const std::shared_ptr<Socks5Handshake>& state) {
  const SOCKSPARAMS& credentials = state->credentials;
  // Socks5AuthRequest puts each length into one byte, which would be cut above 255, so this is
  // checked before anything is sent.
  if ((credentials.username && credentials.username->size() > kSocks5MaxName) ||
      (credentials.password && credentials.password->size() > kSocks5MaxName)) {
    return FailSocks5(state);
  }
  state->out = Socks5Greeting(credentials);
  Socks5Exchange(state, 2, &Socket::HandleSocks5Method);
}

void Socket::HandleSocks5Method(const std::shared_ptr<Socks5Handshake>& state) {
  if (state->reply[0] != 5) return FailSocks5(state);
  // The proxy picks one of the offered methods. 2 is accepted only with a user name to send; other
  // values, including 255 for no acceptable method, end the handshake.
  switch (state->reply[1]) {
    case 0:
      return SendSocks5Request(state);
    case 2:
      if (!state->credentials.username) return FailSocks5(state);
      state->out = Socks5AuthRequest(state->credentials);
      return Socks5Exchange(state, 2, &Socket::HandleSocks5AuthReply);
    default:
      return FailSocks5(state);
  }
}

void Socket::HandleSocks5AuthReply(const std::shared_ptr<Socks5Handshake>& state) {
  if (state->reply[0] != 1 || state->reply[1] != 0) return FailSocks5(state);
  SendSocks5Request(state);
}

void Socket::SendSocks5Request(const std::shared_ptr<Socks5Handshake>& state) {
  state->out = Socks5Request(state->command, state->destinations.front());
  // Taken off before the answer is known, so after a refusal the queue holds just the destinations
  // not yet asked for.
  state->destinations.pop_front();
  auto self = shared_from_this();
  // Not through Socks5Exchange, because the reply's length depends on its address type. The first
  // four bytes reach as far as that type, and the buffer is emptied because ReadSocks5Reply
  // appends to it.
  boost::asio::async_write(GetSocket(), boost::asio::buffer(state->out),
                           boost::asio::bind_executor(strand_, [self, state](const boost::system::error_code& error,
                                                                             size_t) {
                             if (error) return self->FailSocks5(state);
                             state->reply.clear();
                             self->ReadSocks5Reply(state, 4);
                           }));
}

// Appends exactly `more` bytes. Reading no further matters on success: bytes after the reply
// belong to the tunnelled connection and must stay in the socket for its user.
void Socket::ReadSocks5Reply(const std::shared_ptr<Socks5Handshake>& state, size_t more) {
  const size_t have = state->reply.size();
  state->reply.resize(have + more);
  auto self = shared_from_this();
  boost::asio::async_read(GetSocket(), boost::asio::buffer(state->reply.data() + have, more),
                          boost::asio::bind_executor(strand_, [self, state](const boost::system::error_code& error,
                                                                            size_t) {
                            if (error) return self->FailSocks5(state);
                            self->HandleSocks5Reply(state);
                          }));
}

// Alternates with ReadSocks5Reply until the reply is decided. An IPv4 reply takes reads of 4 and 6
// bytes; one with a nine-byte name takes 4, 1 and 11.
void Socket::HandleSocks5Reply(const std::shared_ptr<Socks5Handshake>& state) {
  const Socks5ReplyState reply = EvaluateSocks5Reply(state->reply);
  switch (reply.kind) {
    case Socks5ReplyState::kNeedMore:
      return ReadSocks5Reply(state, reply.more);
    case Socks5ReplyState::kRefused: {
      if (state->destinations.empty()) return FailSocks5(state);
      // The next destination goes over a fresh connection to the same proxy address.
      boost::system::error_code ignored;
      // A refusal is judged from the first four bytes, so the rest of the reply may still be
      // unread on this connection.
      GetSocket().close(ignored);
      return ConnectSocks5Proxy(state);
    }
    case Socks5ReplyState::kMalformed:
      return FailSocks5(state);
    case Socks5ReplyState::kDone:
      return FinishSocks5(state, {}, reply.host, reply.port);
  }
}

}  // namespace sock
