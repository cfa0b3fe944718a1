#include "sock/socket.h"

#include <cerrno>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

namespace sock {

Socket::Socket(boost::asio::io_context& io, Strand strand) : strand_(std::move(strand)), resolver_(io) {}

Socket::~Socket() = default;

void Socket::Resolve(const std::string& host, uint16_t port, ResolveHandler handler) {
  using boost::asio::ip::tcp;
  resolver_.async_resolve(
      host, std::to_string(port), tcp::resolver::address_configured,
      [handler = std::move(handler)](const boost::system::error_code& error,
                                     const tcp::resolver::results_type& results) {
        Endpoints endpoints;
        for (const auto& entry : results) endpoints.push_back(entry.endpoint());
        handler(error, std::move(endpoints));
      });
}

void Socket::Close() {
  closed_ = true;
  auto self = shared_from_this();
  boost::asio::dispatch(strand_, [self] {
    boost::system::error_code ignored;
    self->resolver_.cancel();
    self->GetSocket().close(ignored);
  });
}

void Socket::ResolveOnStrand(const std::string& host, uint16_t port, ResolveHandler handler) {
  auto self = shared_from_this();
  // The resolver is started on the strand, where Close cancels it; an attempt abandoned before
  // its turn there looks nothing up.
  boost::asio::dispatch(strand_, [self, host, port, handler = std::move(handler)]() mutable {
    if (self->Abandoned()) {
      boost::asio::post(self->strand_, [handler = std::move(handler)] {
        handler(boost::asio::error::operation_aborted, Endpoints());
      });
      return;
    }
    self->Resolve(host, port,
                  [self, handler = std::move(handler)](const boost::system::error_code& error, Endpoints endpoints) {
                    boost::asio::dispatch(self->strand_,
                                          [handler, error, endpoints = std::move(endpoints)]() mutable {
                                            handler(error, std::move(endpoints));
                                          });
                  });
  });
}

void Socket::StartConnect(const boost::asio::ip::tcp::endpoint& endpoint,
                          std::function<void(const boost::system::error_code&)> handler) {
  auto self = shared_from_this();
  // Opened and connected on the strand, where Close closes it: whichever runs first, the other
  // sees its effect, and a socket closed first is never opened again.
  boost::asio::dispatch(strand_, [self, endpoint, handler = std::move(handler)]() mutable {
    if (self->Abandoned()) {
      boost::asio::post(self->strand_, [handler = std::move(handler)] { handler(boost::asio::error::operation_aborted); });
      return;
    }
    boost::asio::ip::tcp::socket& socket = self->GetSocket();
    socket.async_connect(endpoint, boost::asio::bind_executor(self->strand_, std::move(handler)));
    boost::system::error_code ignored;
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  });
}

boost::system::error_code InvalidArgument() {
  return {EINVAL, boost::system::generic_category()};
}

boost::system::error_code ProtocolError() { return {EPROTO, boost::system::generic_category()}; }

}  // namespace sock
