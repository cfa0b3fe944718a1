#pragma once
// A plain Asio client for testing the fake server itself: every read is bounded in time.

#include "support/fake_server/frame.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace quarvex::test {

class RawClient {
 public:
  static constexpr std::chrono::seconds kTimeout{10};

  explicit RawClient(uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
    socket_.set_option(boost::asio::ip::tcp::no_delay(true));
  }

  boost::asio::io_context& io() { return io_; }
  boost::asio::ip::tcp::socket& socket() { return socket_; }

  void Write(const Bytes& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
  void Write(std::string_view text) { Write(ToBytes(text)); }

  // Exactly n bytes (after any bytes left over from ReadUntil).
  std::optional<Bytes> Read(size_t n) {
    Bytes out = TakeBuffered(n);
    if (out.size() == n) return out;
    size_t have = out.size();
    out.resize(n);
    boost::system::error_code result;
    Run([&](auto done) { boost::asio::async_read(socket_, boost::asio::buffer(out.data() + have, n - have), done); },
        result);
    if (result) return std::nullopt;
    return out;
  }

  // One read of whatever has arrived (at most 64 KiB).
  std::optional<Bytes> ReadSome() {
    Bytes out(65536);
    size_t got = 0;
    boost::system::error_code result;
    Run(
        [&](auto done) {
          socket_.async_read_some(boost::asio::buffer(out), [&got, done](const boost::system::error_code& ec, size_t n) {
            got = n;
            done(ec, n);
          });
        },
        result);
    if (result) return std::nullopt;
    out.resize(got);
    return out;
  }

  // Text up to and including the delimiter; later bytes stay for the next read.
  std::optional<std::string> ReadUntil(const std::string& delimiter) {
    size_t length = 0;
    boost::system::error_code result;
    Run(
        [&](auto done) {
          boost::asio::async_read_until(socket_, extra_, delimiter,
                                        [&length, done](const boost::system::error_code& ec, size_t n) {
                                          length = n;
                                          done(ec, n);
                                        });
        },
        result);
    if (result) return std::nullopt;
    std::string text(boost::asio::buffers_begin(extra_.data()), boost::asio::buffers_begin(extra_.data()) + length);
    extra_.consume(length);
    return text;
  }

  std::optional<Frame> ReadFrame() {
    std::optional<Bytes> header = Read(kHeaderSize);
    if (!header) return std::nullopt;
    FrameReader reader;
    reader.Append(header->data(), header->size());
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | (*header)[static_cast<size_t>(i)];
    std::optional<Bytes> body = Read(size);
    if (!body) return std::nullopt;
    reader.Append(body->data(), body->size());
    return reader.Next();
  }

  // Reads until the connection ends; the error that ended it (eof, connection_reset), or
  // timed_out when it did not end in time.
  boost::system::error_code ReadToEnd(std::chrono::milliseconds timeout = kTimeout) {
    for (;;) {
      Bytes sink(4096);
      boost::system::error_code result;
      Run([&](auto done) { socket_.async_read_some(boost::asio::buffer(sink), done); }, result, timeout);
      if (result) return result;
    }
  }

  void Handshake(uint16_t port = 9854) {
    Write("GET /quarvex HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nUpgrade: quarvex\r\n\r\n");
  }

 private:
  Bytes TakeBuffered(size_t n) {
    size_t take = std::min(n, extra_.size());
    Bytes out(boost::asio::buffers_begin(extra_.data()), boost::asio::buffers_begin(extra_.data()) + take);
    extra_.consume(take);
    return out;
  }

  // Runs one asynchronous operation with a time limit; a late operation is cancelled and
  // reported as timed_out.
  template <class Start>
  void Run(Start&& start, boost::system::error_code& result, std::chrono::milliseconds timeout = kTimeout) {
    bool finished = false;
    start([&](const boost::system::error_code& ec, size_t) {
      finished = true;
      result = ec;
    });
    io_.restart();
    io_.run_for(timeout);
    if (!finished) {
      socket_.cancel();
      io_.restart();
      io_.run();
      result = boost::asio::error::timed_out;
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::streambuf extra_;
};

}  // namespace quarvex::test
