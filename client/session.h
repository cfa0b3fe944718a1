#pragma once
// One connection of the client: its socket and the buffers that only this connection's
// operations touch. Every Connect makes a new session; the completions of a session hold it
// by shared pointer, so a late completion of an earlier connection can reach only its own
// socket and buffers. The flags are guarded by the client mutex.

#include <chrono>
#include <cstddef>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "client/write_queue.h"
#include "sock/tcp_socket.h"

namespace quarvex::client {

class Session {
 public:
  Session(boost::asio::io_context& io_context, const sock::Strand& strand)
      : socket(boost::make_shared<sock::TcpSocket>(io_context, strand)), stalltimer(io_context) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const boost::shared_ptr<sock::TcpSocket> socket;
  boost::asio::streambuf readbuffer;  // touched by the receive loop's completions only
  WriteQueue writequeue;              // every byte queued that the socket has not accepted
  size_t inflight = 0;                // bytes of it that the asynchronous write in flight reads
  bool connecting = false;    // Connect made it and its outcome is not known yet: frames wait
  bool writing = false;       // a write is posted or in flight
  bool writefailed = false;   // nothing more is written on this session
  bool ended = false;         // Disconnect ended it; its completions start nothing new
  bool disconnectedraised = false;

  // The stall watch of the write pump: armed while bytes wait on the socket.
  boost::asio::steady_timer stalltimer;
  bool stallwatched = false;
  // The last evidence that the peer takes bytes: the socket accepted more, or a look found that
  // the peer had acknowledged more. The session fails only a whole period after it.
  std::chrono::steady_clock::time_point lastprogress;
  // The unacknowledged count at the last look, plus what the socket accepted since: the count
  // falls below it by acknowledgements only, whatever was added in between. Empty where the
  // system cannot tell.
  std::optional<size_t> unacked;

  // Drops what no write in flight reads; that write's own bytes go with its completion.
  void DropQueue() { writequeue.Truncate(inflight); }
};

}  // namespace quarvex::client
