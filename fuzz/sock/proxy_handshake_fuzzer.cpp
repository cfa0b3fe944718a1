// A whole proxy handshake through the real sock::TcpSocket: the socket connects to a loopback
// peer that plays the proxy (HTTP CONNECT with Digest, or SOCKS5) with bytes from the input.
//
// | bytes | field                                                                           |
// |-------|---------------------------------------------------------------------------------|
// | 1     | bit 0 SOCKS5 (else HTTP); bit 1 user name and password; bits 2-3 destination     |
// |       | (10.1.2.3, fe80::1, localhost, camera.example); bit 4 the proxy resolves names   |
// | then  | segments: 2 bytes little-endian, the low 14 bits a length n (the last segment    |
// |       | takes what is left), bit 14 "the peer ends this connection after the segment",   |
// |       | bit 15 "the caller cancels the connect after the segment"; then n bytes          |
//
// Each segment goes to the proxy's current connection (a new one is accepted when the socket
// comes back, after a challenge or a refusal) as one write, followed by a few turns of the I/O
// context, so that replies are cut anywhere. Then the peer ends the connection and turns away
// any later one. The completion runs exactly once, or never once cancelled; a failure is the
// library's own error (EPROTO for SOCKS5, never a parser's for HTTP); what the socket sent an
// HTTP proxy is whole CONNECT requests, one header line each; and after Close the socket is
// let go.
// Seeds: a tunnel opened at once, after a Digest challenge on the same and on a new connection
// (also when the proxy ends the kept connection after its challenge), a challenge with a body,
// refused and malformed replies, a cancel after the outcome; SOCKS5 without and with user name,
// a name destination, a refusal followed by the next address, a cancel, replies cut short.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "sock/tcp_socket.h"

namespace {

using boost::asio::ip::tcp;

constexpr int kMaxTurns = 10000;  // 1 ms each: a handshake that needs longer hangs

struct Peer {
  explicit Peer(boost::asio::io_context& io)
      : acceptor(io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0)) {
    acceptor.non_blocking(true);
  }

  // Takes a waiting connection, if there is one.
  bool Accept() {
    if (current) return true;
    tcp::socket socket(acceptor.get_executor());
    boost::system::error_code error;
    acceptor.accept(socket, error);
    if (error) return false;
    current.emplace(std::move(socket));
    received.emplace_back();
    return true;
  }

  // Reads what the socket has sent so far.
  void Drain() {
    if (!current) return;
    boost::system::error_code error;
    const size_t ready = current->available(error);
    if (error || ready == 0) return;
    std::string more(ready, '\0');
    const size_t got = current->read_some(boost::asio::buffer(more), error);
    received.back().append(more, 0, error ? 0 : got);
  }

  void End() {
    if (!current) return;
    Drain();
    boost::system::error_code ignored;
    current->shutdown(tcp::socket::shutdown_both, ignored);
    current->close(ignored);
    current.reset();
  }

  tcp::acceptor acceptor;
  std::optional<tcp::socket> current;
  std::vector<std::string> received;  // per connection
};

// Whole requests "CONNECT ...\r\n ... \r\n\r\n", every line ended by CRLF and by nothing else;
// the last may be cut where the proxy stopped reading.
bool AreConnectRequests(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.compare(at, 8, "CONNECT ", 0, std::min<size_t>(8, bytes.size() - at)) != 0) return false;
    const size_t found = bytes.find("\r\n\r\n", at);
    const size_t end = found == std::string::npos ? bytes.size() : found + 4;
    for (size_t i = at; i < end; ++i) {
      if (bytes[i] == '\n' && (i == at || bytes[i - 1] != '\r')) return false;
      if (bytes[i] == '\r' && i + 1 < end && bytes[i + 1] != '\n') return false;
    }
    at = end;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const bool socks5 = (mode & 1) != 0;
  const bool credentials = (mode & 2) != 0;
  const bool remotedns = (mode & 16) != 0;
  static const char* const kDestinations[] = {"10.1.2.3", "fe80::1", "localhost", "camera.example"};
  std::string destination = kDestinations[(mode >> 2) & 3];
  // A name the socket resolves itself must not leave the machine.
  if (socks5 && !remotedns && destination == "camera.example") destination = "localhost";

  boost::asio::io_context io;
  Peer peer(io);
  const sock::ProxyParams proxy(socks5 ? 2 : 1, "127.0.0.1", peer.acceptor.local_endpoint().port(), remotedns,
                                credentials ? "user" : "", credentials ? "secret" : "");
  auto socket = boost::make_shared<sock::TcpSocket>(io, boost::asio::make_strand(io));
  int calls = 0;
  bool cancelled = false;
  std::optional<boost::system::error_code> outcome;
  const boost::weak_ptr<sock::ConnectionBlock> handle =
      socket->Connect(proxy, destination, 554,
                      [&](const boost::system::error_code& error, const boost::shared_ptr<sock::ConnectionBlock>&) {
                        if (cancelled) std::abort();
                        ++calls;
                        outcome = error;
                      });

  const auto turn = [&] {
    for (int i = 0; i < 4 && io.poll() > 0; ++i) io.restart();
    io.restart();
    peer.Drain();
  };
  size_t at = 1;
  while (at < size && calls == 0) {
    size_t length = size - at;
    bool end = false, cancel = false;
    if (size - at >= 2) {
      const unsigned header = data[at] | (data[at + 1] << 8);
      length = std::min<size_t>(header & 0x3fff, size - at - 2);
      end = (header & 0x4000) != 0;
      cancel = (header & 0x8000) != 0;
      at += 2;
    }
    // The socket comes (back) to the proxy; when it does not, the segment has no one to go to.
    for (int i = 0; i < kMaxTurns && !peer.Accept() && calls == 0; ++i) {
      io.run_for(std::chrono::milliseconds(1));
      io.restart();
    }
    if (!peer.current) break;
    boost::system::error_code error;
    boost::asio::write(*peer.current, boost::asio::buffer(data + at, length), error);
    at += length;
    turn();
    if (end || error) peer.End();
    if (cancel) {
      // A completion that has run already stays the one outcome.
      cancelled = calls == 0;
      sock::CancelConnect(handle);
      break;
    }
  }
  // The proxy falls silent: every connection it has or gets is ended, until the outcome.
  peer.End();
  for (int i = 0; calls == 0 && !cancelled; ++i) {
    if (i > kMaxTurns) std::abort();
    io.run_for(std::chrono::milliseconds(1));
    io.restart();
    if (peer.Accept()) peer.End();
  }
  socket->Close();
  for (int i = 0; !io.stopped(); ++i) {
    if (i > kMaxTurns) std::abort();
    io.run_for(std::chrono::milliseconds(1));
    if (peer.Accept()) peer.End();
  }

  if (cancelled ? calls != 0 : calls != 1 || !outcome) std::abort();
  if (outcome && *outcome) {
    if (socks5 && *outcome != sock::ProtocolError()) std::abort();
    if (outcome->category() == boost::beast::http::make_error_code(boost::beast::http::error::end_of_stream).category()) {
      std::abort();
    }
  }
  if (!socks5) {
    for (const std::string& bytes : peer.received) {
      if (!AreConnectRequests(bytes)) std::abort();
    }
  }
  const boost::weak_ptr<sock::TcpSocket> weak = socket;
  socket.reset();
  if (!weak.expired()) std::abort();
  return 0;
}
