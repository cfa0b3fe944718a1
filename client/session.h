#pragma once
// One connection of the client: its socket and the buffers that only this connection's
// operations touch. Every Connect makes a new session; the completions of a session hold it
// by shared pointer, so a late completion of an earlier connection can reach only its own
// socket and buffers. The flags are guarded by the client mutex.

#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "sock/tcp_socket.h"

namespace quarvex::client {

class Session {
 public:
  Session(boost::asio::io_context& io_context, const sock::Strand& strand)
      : socket(boost::make_shared<sock::TcpSocket>(io_context, strand)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const boost::shared_ptr<sock::TcpSocket> socket;
  boost::asio::streambuf readbuffer;  // touched by the receive loop's completions only
  std::vector<char> writebuffer;      // the bytes of the write in flight
  size_t writetaken = 0;              // of them, those the socket has accepted
  std::vector<char> writequeue;       // frames made since; the next write takes them all
  bool connecting = false;    // Connect made it and its outcome is not known yet: frames wait
  bool writing = false;       // a write is posted or in flight
  bool writefailed = false;   // nothing more is written on this session
  bool ended = false;         // Disconnect ended it; its completions start nothing new
  bool disconnectedraised = false;

  // The bytes its peer has not taken: counted against kMaxQueuedBytes.
  size_t Untaken() const { return writebuffer.size() - writetaken + writequeue.size(); }
};

}  // namespace quarvex::client
