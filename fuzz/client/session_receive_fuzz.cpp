// The receive loop of one client session over arbitrary bytes from a loopback peer. One input
// is a run of segments, each a 2-byte little-endian length and that many bytes (the last takes
// what is left); the first segment is the upgrade reply, the others arrive as separate writes,
// each followed by a turn of the I/O context, so that frames and replies are cut anywhere. The
// peer then closes. The connect callback runs exactly once, Disconnected at most once, and the
// client lets go of everything once the connection has ended.
// Seeds: the accepted reply alone, the reply with frames in its segment, a frame cut in every
// field, an oversized header, a refused status line.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "support/recording_client/recording_client.h"

namespace {

using boost::asio::ip::tcp;

int CountDisconnected(const quarvex::client::testing::RecordingClient& client) {
  int count = 0;
  for (const std::string& line : client.Events()) count += line == "Disconnected" ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
  auto client = boost::make_shared<quarvex::client::testing::RecordingClient>(io, nullptr);
  int calls = 0;
  std::optional<boost::system::error_code> outcome;
  client->Connect(sock::ProxyParams(), "127.0.0.1", acceptor.local_endpoint().port(), true,
                  [&](const boost::system::error_code& error) {
                    ++calls;
                    outcome = error;
                  });
  // The connect starts on the client's strand: let it start before waiting for it.
  io.poll();
  io.restart();
  tcp::socket peer(io);
  acceptor.accept(peer);
  // The upgrade request, up to its blank line; the client writes it from a completion.
  std::string request;
  for (int turn = 0; request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0; ++turn) {
    if (turn > 10000) std::abort();
    io.run_for(std::chrono::milliseconds(1));
    io.restart();
    boost::system::error_code error;
    const size_t ready = peer.available(error);
    if (error) std::abort();
    if (ready == 0) continue;
    std::string more(ready, '\0');
    peer.read_some(boost::asio::buffer(more), error);
    if (error) std::abort();
    request += more;
  }
  size_t at = 0;
  while (at < size) {
    size_t length = size - at;
    if (size - at >= 2) {
      length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
      at += 2;
    }
    boost::system::error_code error;
    boost::asio::write(peer, boost::asio::buffer(data + at, length), error);
    at += length;
    if (error) break;  // the client closed on an oversized frame
    for (int turn = 0; turn < 4 && io.poll() > 0; ++turn) io.restart();
    io.restart();
  }
  boost::system::error_code ignored;
  peer.shutdown(tcp::socket::shutdown_both, ignored);
  peer.close(ignored);
  io.run();

  if (calls != 1 || !outcome) std::abort();
  if (CountDisconnected(*client) > 1) std::abort();
  // A refused handshake ends a session that never connected: nothing to report.
  if (*outcome && CountDisconnected(*client) != 0) std::abort();
  client->Disconnect();
  io.restart();
  io.run();
  const boost::weak_ptr<quarvex::client::testing::RecordingClient> weak = client;
  client.reset();
  if (!weak.expired()) std::abort();
  return 0;
}
