#pragma once
// The socket library's base class: the caller's TCP socket and the proxy handshakes that
// run on it (HTTP CONNECT with Digest authentication, SOCKS5). Every handshake runs as
// asynchronous steps on the socket's strand, its first step (name resolution or the TCP
// connect) included, and reports its outcome once, through its completion, which runs on the
// strand too; nothing throws across a completion. A handshake may be started on any thread and
// Close called from any other: once Close has been called, no further address (direct or
// proxy) is tried, no name is looked up, and the completion reports operation_aborted, never
// success nor a failure of its own, also when the step in flight completed meanwhile. Only a
// completion that had already begun to run when Close came keeps its outcome; the socket is
// then closed after it, on the strand.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

#include "sock/socks5_wire.h"

namespace sock {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

struct HTTPPARAMS {
  std::string proxyhostname;
  uint16_t proxyport;
  std::string hostname;  // destination
  uint16_t port;         // destination
  std::string username;
  std::string password;
};

struct DigestChallenge;
struct HttpHandshake;
struct Socks5Handshake;

class Socket : public boost::enable_shared_from_this<Socket> {
 public:
  using HttpCompletion = boost::function<void(const boost::system::error_code&)>;
  using Socks5Completion = boost::function<void(const boost::system::error_code&,
                                                const std::string& host, uint16_t port)>;
  using ResolveHandler = std::function<void(const boost::system::error_code&, Endpoints)>;

  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  virtual ~Socket();

  virtual boost::asio::ip::tcp::socket& GetSocket() = 0;

  // Ends the socket's work from any thread: no further address is tried, and the socket is
  // closed and the name resolution cancelled on the strand, so that an operation in flight
  // completes with operation_aborted.
  void Close();
  bool IsClosed() const { return closed_; }

  // Tunnel through an HTTP proxy. The proxy's addresses are tried in turn. When the proxy
  // ends its connection after the Digest challenge (it closes, or its reply does not keep
  // the connection alive), the answer goes once over a new connection to the same address.
  // A 407 that says stale=true after the answer (the nonce expired, the password was right)
  // is answered once more with its new nonce, in the same way; any other 407 after the answer
  // is refused. Errors: EINVAL for a destination or user name that cannot go into a header,
  // EPROTO for an unreachable proxy or a refused, malformed or cut exchange, operation_aborted
  // after Close, else the transport's own error.
  void HttpConnect(const std::string& proxyhostname, uint16_t proxyport,
                   const std::string& hostname, uint16_t port, const std::string& username,
                   const std::string& password, HttpCompletion completion);

  // Connect through a SOCKS5 proxy. `remotedns` set sends the destination name to the
  // proxy; clear resolves it here and tries the addresses in turn. Every failure is EPROTO,
  // operation_aborted after Close.
  void Socks5Connect(ROUTINGTYPE command, const std::string& proxyhostname, uint16_t proxyport,
                     const std::string& hostname, uint16_t port, bool remotedns,
                     const std::string& username, const std::string& password,
                     Socks5Completion completion);

 protected:
  Socket(boost::asio::io_context& io, Strand strand);

  // Resolves (host, port) for a TCP connect with the address-configured flag; called on the
  // strand, its handler runs on the I/O context (the callers move on to the strand). Tests
  // replace it to hand out fixed endpoint lists.
  virtual void Resolve(const std::string& host, uint16_t port, ResolveHandler handler);

  // Starts a connect of GetSocket() on the strand and switches TCP_NODELAY on right after the
  // start; the handler runs on the strand. Once the owner closed or cancelled the attempt
  // (Abandoned), nothing starts and the handler gets operation_aborted.
  void StartConnect(const boost::asio::ip::tcp::endpoint& endpoint,
                    std::function<void(const boost::system::error_code&)> handler);
  virtual bool Abandoned() const { return closed_; }
  // Starts the resolution on the strand and runs `handler` with its outcome there; an
  // abandoned attempt gets operation_aborted without a look-up.
  void ResolveOnStrand(const std::string& host, uint16_t port, ResolveHandler handler);

  Strand strand_;
  boost::asio::ip::tcp::resolver resolver_;

 private:
  void HandleHttpResolve(const std::shared_ptr<HttpHandshake>& state,
                         const boost::system::error_code& error, const Endpoints& endpoints);
  void StartHttpConnect(const std::shared_ptr<HttpHandshake>& state);
  void HandleHttpConnect(const std::shared_ptr<HttpHandshake>& state,
                         const boost::system::error_code& error);
  void WriteHttpRequest(const std::shared_ptr<HttpHandshake>& state,
                        const std::string& authorization);
  void ReadHttpReply(const std::shared_ptr<HttpHandshake>& state);
  void HandleHttpResponse(const std::shared_ptr<HttpHandshake>& state);
  void HandleHttpAuthResponse(const std::shared_ptr<HttpHandshake>& state);
  // Answers a 407's challenge: on this connection once its page is read, or over a new one.
  void TakeChallenge(const std::shared_ptr<HttpHandshake>& state, DigestChallenge challenge);
  void AnswerHttpChallenge(const std::shared_ptr<HttpHandshake>& state);
  // After the proxy ended the challenged connection: connects to the same address once more.
  void ReconnectHttp(const std::shared_ptr<HttpHandshake>& state);
  void FailHttp(const std::shared_ptr<HttpHandshake>& state, const boost::system::error_code& error);
  // Every end of the handshake: operation_aborted instead once the attempt was abandoned.
  void FinishHttp(const std::shared_ptr<HttpHandshake>& state, const boost::system::error_code& error);

  void HandleSocks5DestinationResolve(const std::shared_ptr<Socks5Handshake>& state,
                                      const boost::system::error_code& error,
                                      const Endpoints& endpoints);
  void ResolveSocks5Proxy(const std::shared_ptr<Socks5Handshake>& state);
  void HandleSocks5ProxyResolve(const std::shared_ptr<Socks5Handshake>& state,
                                const boost::system::error_code& error,
                                const Endpoints& endpoints);
  void ConnectSocks5Proxy(const std::shared_ptr<Socks5Handshake>& state);
  void HandleSocks5Connect(const std::shared_ptr<Socks5Handshake>& state,
                           const boost::system::error_code& error);
  void SendSocks5Greeting(const std::shared_ptr<Socks5Handshake>& state);
  void HandleSocks5Method(const std::shared_ptr<Socks5Handshake>& state);
  void HandleSocks5AuthReply(const std::shared_ptr<Socks5Handshake>& state);
  void SendSocks5Request(const std::shared_ptr<Socks5Handshake>& state);
  void ReadSocks5Reply(const std::shared_ptr<Socks5Handshake>& state, size_t more);
  void HandleSocks5Reply(const std::shared_ptr<Socks5Handshake>& state);
  // Every end of the handshake, as FinishHttp; FailSocks5 with EPROTO.
  void FinishSocks5(const std::shared_ptr<Socks5Handshake>& state, const boost::system::error_code& error,
                    const std::string& host, uint16_t port);
  void FailSocks5(const std::shared_ptr<Socks5Handshake>& state);
  // Writes state's outgoing bytes, then reads `reply_size` bytes into its reply buffer.
  void Socks5Exchange(const std::shared_ptr<Socks5Handshake>& state, size_t reply_size,
                      void (Socket::*next)(const std::shared_ptr<Socks5Handshake>&));

  std::atomic<bool> closed_{false};
};

// Error codes of the socket library itself.
boost::system::error_code InvalidArgument();  // generic EINVAL
boost::system::error_code ProtocolError();    // generic EPROTO

}  // namespace sock
