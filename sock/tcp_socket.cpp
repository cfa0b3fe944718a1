#include "sock/tcp_socket.h"

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

namespace sock {

using boost::asio::ip::tcp;

// One direct connect: the endpoints still to try and the delivery to the caller.
struct DirectAttempt {
  std::function<void(const boost::system::error_code&)> deliver;
  Endpoints endpoints;
  size_t next = 0;
};

TcpSocket::TcpSocket(boost::asio::io_context& io, Strand strand) : Socket(io, std::move(strand)), socket_(io) {}

TcpSocket::~TcpSocket() = default;

tcp::socket& TcpSocket::GetSocket() { return socket_; }

bool TcpSocket::Abandoned() const {
  if (Socket::Abandoned()) return true;
  if (!has_block_) return false;
  const boost::shared_ptr<ConnectionBlock> block = block_.lock();
  return !block || !block->IsPending();
}

boost::weak_ptr<ConnectionBlock> TcpSocket::Connect(const ProxyParams& proxy,
                                                    const std::string& host, uint16_t port,
                                                    Completion completion) {
  const auto block = boost::make_shared<ConnectionBlock>(true);
  if (!proxy.IsValid()) {
    // From the I/O context and through the block like every other outcome: a completion that
    // connects again on failure runs one level deep, and a cancel before delivery means no
    // completion. The completion still gets no block: no connect of it can go on.
    boost::asio::post(strand_, [block, completion = std::move(completion)] {
      block->Deliver([&] { completion(InvalidArgument(), boost::shared_ptr<ConnectionBlock>()); });
    });
    return block;
  }
  block_ = block;
  has_block_ = true;
  // Every path ends here; the block makes the completion one-shot and cancellable. No lock is
  // held while it runs: the owner may take its own in it, and a cancel never waits for it.
  auto deliver = [block, completion = std::move(completion)](const boost::system::error_code& error) {
    block->Deliver([&] { completion(error, block); });
  };

  if (proxy.type_ == 1) {
    HttpConnect(proxy.hostname_, proxy.port_, host, port, proxy.username_, proxy.password_,
                deliver);
    return block;
  }
  if (proxy.type_ == 2) {
    Socks5Connect(ROUTINGTYPE_CONNECT, proxy.hostname_, proxy.port_, host, port,
                  proxy.remotedns_, proxy.username_, proxy.password_,
                  [deliver](const boost::system::error_code& error, const std::string&, uint16_t) {
                    deliver(error);
                  });
    return block;
  }

  auto attempt = std::make_shared<DirectAttempt>();
  attempt->deliver = std::move(deliver);
  boost::system::error_code parse_error;
  const boost::asio::ip::address address = host == "localhost"
                                                ? boost::asio::ip::make_address_v4("127.0.0.1")
                                                : boost::asio::ip::make_address(host, parse_error);
  if (!parse_error) {
    attempt->endpoints.emplace_back(address, port);
    ConnectNext(attempt);
    return block;
  }
  auto self = boost::static_pointer_cast<TcpSocket>(shared_from_this());
  ResolveOnStrand(host, port, [self, attempt](const boost::system::error_code& error, Endpoints endpoints) {
    self->HandleResolve(attempt, error, std::move(endpoints));
  });
  return block;
}

void TcpSocket::HandleResolve(const std::shared_ptr<DirectAttempt>& attempt,
                              const boost::system::error_code& error, Endpoints endpoints) {
  if (Abandoned()) return attempt->deliver(boost::asio::error::operation_aborted);
  if (error) return attempt->deliver(error);
  if (endpoints.empty()) return attempt->deliver(boost::asio::error::host_not_found);
  attempt->endpoints = std::move(endpoints);
  ConnectNext(attempt);
}

void TcpSocket::ConnectNext(const std::shared_ptr<DirectAttempt>& attempt) {
  auto self = boost::static_pointer_cast<TcpSocket>(shared_from_this());
  const tcp::endpoint endpoint = attempt->endpoints[attempt->next++];
  StartConnect(endpoint, [self, attempt](const boost::system::error_code& error) {
    self->HandleConnect(attempt, error);
  });
}

void TcpSocket::HandleConnect(const std::shared_ptr<DirectAttempt>& attempt,
                              const boost::system::error_code& error) {
  // Also a connect that succeeded: Close may have come while its completion waited for the strand.
  if (Abandoned()) return attempt->deliver(boost::asio::error::operation_aborted);
  if (!error) return attempt->deliver(error);
  if (attempt->next >= attempt->endpoints.size()) return attempt->deliver(error);
  boost::system::error_code ignored;
  socket_.close(ignored);
  ConnectNext(attempt);
}

}  // namespace sock
