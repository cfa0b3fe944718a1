#pragma once
// An outgoing TCP connection, opened asynchronously: directly, through an HTTP CONNECT
// proxy or through a SOCKS5 proxy. The caller's completion runs exactly once, unless the
// caller cancels through the returned handle first (sock::CancelConnect). Every step and
// every completion runs on the strand, so Connect on one thread and Close on another are
// ordered there; after a cancel or Close no further address is tried, and after Close the
// completion reports operation_aborted (socket.h). The completion runs with no lock of the
// library's held: it may take locks of its own, also ones that a thread cancelling it holds.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sock/connection_block.h"
#include "sock/proxy_params.h"
#include "sock/socket.h"

namespace sock {

struct DirectAttempt;

class TcpSocket : public Socket {
 public:
  using Completion = boost::function<void(const boost::system::error_code&,
                                          const boost::shared_ptr<ConnectionBlock>&)>;

  // The socket's operations and the completion run on `strand` (a copy of the caller's).
  TcpSocket(boost::asio::io_context& io, Strand strand);
  ~TcpSocket() override;

  boost::asio::ip::tcp::socket& GetSocket() override;

  // The completion never runs inside Connect: every outcome comes from the I/O context through
  // the returned handle's block, invalid settings too (EINVAL, and the completion gets an empty
  // block). The object must be owned by a boost::shared_ptr.
  boost::weak_ptr<ConnectionBlock> Connect(const ProxyParams& proxy, const std::string& host,
                                           uint16_t port, Completion completion);

 private:
  void HandleResolve(const std::shared_ptr<DirectAttempt>& attempt,
                     const boost::system::error_code& error, Endpoints endpoints);
  void ConnectNext(const std::shared_ptr<DirectAttempt>& attempt);
  void HandleConnect(const std::shared_ptr<DirectAttempt>& attempt,
                     const boost::system::error_code& error);
  bool Abandoned() const override;

  boost::asio::ip::tcp::socket socket_;
  boost::weak_ptr<ConnectionBlock> block_;  // of the connect in progress
  bool has_block_ = false;
};

}  // namespace sock
