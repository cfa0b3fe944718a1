#pragma once
// One connection of the client: its socket and the buffers that only this connection's
// operations touch. Every Connect makes a new session; the completions of a session hold it
// by shared pointer, so a late completion of an earlier connection can reach only its own
// socket and buffers. The flags are guarded by the client mutex.

#include <cstdint>
#include <deque>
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

  // The bytes its peer has not taken.
  size_t Untaken() const { return static_cast<size_t>(admitted_ - taken_); }
  // Of them, those that wait behind the head of the line, the first frame (or run of small
  // frames) that the peer has not wholly taken: only these count against kMaxQueuedBytes. The
  // head goes out whatever its size, and a large one does not hold back what follows it.
  size_t BehindHead() const { return runends_.empty() ? 0 : static_cast<size_t>(admitted_ - runends_.front()); }

  // `size` bytes of one frame (or one Send) were queued.
  void Admitted(size_t size) {
    if (size == 0) return;
    const uint64_t start = admitted_;
    admitted_ += size;
    // Small frames join the run before them, so that the bookkeeping stays small.
    if (!runends_.empty() && admitted_ - runstart_ <= kRun) {
      runends_.back() = admitted_;
      return;
    }
    runstart_ = start;
    runends_.push_back(admitted_);
  }
  // The socket accepted `size` more bytes.
  void Taken(size_t size) {
    taken_ += size;
    while (!runends_.empty() && runends_.front() <= taken_) runends_.pop_front();
  }
  // The queue is dropped (the session ends); what is in flight stays counted.
  void DropQueue() {
    admitted_ -= writequeue.size();
    writequeue.clear();
    while (!runends_.empty() && runends_.back() > admitted_) runends_.pop_back();
    // A run cut by the drop ends where the write in flight does.
    if (admitted_ > taken_ && (runends_.empty() || runends_.back() < admitted_)) {
      runstart_ = runends_.empty() ? taken_ : runends_.back();
      runends_.push_back(admitted_);
    }
  }

 private:
  static constexpr uint64_t kRun = 64 * 1024;
  uint64_t admitted_ = 0;       // bytes queued on this session, ever
  uint64_t taken_ = 0;          // of them, those the socket accepted
  std::deque<uint64_t> runends_;  // where each frame or run not wholly taken ends, in `admitted_`
  uint64_t runstart_ = 0;       // where the last of them begins
};

}  // namespace quarvex::client
