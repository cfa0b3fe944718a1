#pragma once
// What the sock tests share: an I/O context with a strand, a TcpSocket whose name
// resolution can be replaced by fixed endpoint lists, and bounded waits.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>

#include "sock/tcp_socket.h"

namespace sock_test {

// Names that resolve to fixed endpoints (address and port as given); other names go to
// the real resolver.
class SeamSocket : public sock::TcpSocket {
 public:
  SeamSocket(boost::asio::io_context& io, sock::Strand strand,
             std::map<std::string, sock::Endpoints> names)
      : TcpSocket(io, std::move(strand)), io_(io), names_(std::move(names)) {}

  std::vector<std::string> resolved_;  // every name asked for, in order

 protected:
  void Resolve(const std::string& host, uint16_t port, ResolveHandler handler) override {
    resolved_.push_back(host);
    const auto it = names_.find(host);
    if (it == names_.end()) return TcpSocket::Resolve(host, port, std::move(handler));
    boost::asio::post(io_, [handler = std::move(handler), endpoints = it->second] {
      handler({}, endpoints);
    });
  }

 private:
  boost::asio::io_context& io_;
  std::map<std::string, sock::Endpoints> names_;
};

struct Outcome {
  int calls = 0;
  boost::system::error_code error;
  boost::shared_ptr<sock::ConnectionBlock> block;
  bool connected_seen = true;  // connected_ as the completion saw it
  bool pending_inside = true;  // sock::IsConnectPending on the attempt's handle, inside the completion
};

class Harness {
 public:
  Harness() : strand_(boost::asio::make_strand(io_)) {}

  boost::shared_ptr<SeamSocket> MakeSocket(std::map<std::string, sock::Endpoints> names = {}) {
    return boost::make_shared<SeamSocket>(io_, strand_, std::move(names));
  }

  // `handle`, when given, is the attempt's handle, set by the test once Connect has returned.
  sock::TcpSocket::Completion Record(Outcome& outcome,
                                     const boost::weak_ptr<sock::ConnectionBlock>* handle = nullptr) {
    return [&outcome, handle](const boost::system::error_code& error,
                              const boost::shared_ptr<sock::ConnectionBlock>& block) {
      ++outcome.calls;
      outcome.error = error;
      outcome.block = block;
      if (block) outcome.connected_seen = block->IsDue();
      if (handle) outcome.pending_inside = sock::IsConnectPending(*handle);
    };
  }

  // Runs the context until `done` or the time-out; true when done.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (io_.stopped()) io_.restart();
      io_.run_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Runs until no handler is left (every operation ended), bounded.
  bool Drain(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    io_.restart();
    io_.run_for(timeout);
    return io_.stopped();
  }

  // Writes `text` on the connected socket and reads the same number of bytes back.
  std::string RoundTrip(boost::asio::ip::tcp::socket& socket, const std::string& text) {
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(text), error);
    std::string back(text.size(), '\0');
    if (!error) boost::asio::read(socket, boost::asio::buffer(back), error);
    return error ? "error: " + error.message() : back;
  }

  boost::asio::io_context io_;
  sock::Strand strand_;
};

inline boost::asio::ip::tcp::endpoint Loopback(uint16_t port) {
  return {boost::asio::ip::make_address_v4("127.0.0.1"), port};
}

}  // namespace sock_test
