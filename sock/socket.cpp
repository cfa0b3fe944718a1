#include "sock/socket.h"

#include <cerrno>

namespace sock {

Socket::Socket(boost::asio::io_context& io) : resolver_(io) {}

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

void Socket::StartConnect(const boost::asio::ip::tcp::endpoint& endpoint,
                          std::function<void(const boost::system::error_code&)> handler) {
  boost::asio::ip::tcp::socket& socket = GetSocket();
  socket.async_connect(endpoint, std::move(handler));
  boost::system::error_code ignored;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

boost::system::error_code InvalidArgument() {
  return {EINVAL, boost::system::generic_category()};
}

boost::system::error_code ProtocolError() { return {EPROTO, boost::system::generic_category()}; }

}  // namespace sock
