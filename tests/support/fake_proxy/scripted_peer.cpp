/*
 * Plays scripts against connecting clients, one connection at a time, on a background thread. Run
 * accepts a connection, opens a record for it and passes its script to Play, which reads through
 * ReadSome so that all received bytes are also recorded. Test threads see the records and counters
 * under one mutex and sleep on one condition variable that is notified when these change. Stopping
 * needs two signals, a flag for a thread waiting at a gate and a pipe byte for one waiting in
 * poll.
 */
#include "support/fake_proxy/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace fake_proxy {
namespace {

// Limits each single wait for data or for a gate, not the script as a whole.
constexpr int kIoTimeoutMs = 10000;

}  // namespace

Step Step::Expect(size_t count) { return {kExpect, count, {}, false}; }
Step Step::ExpectHeader() { return {kExpectHeader, 0, {}, false}; }
Step Step::Send(std::string bytes, bool one_byte_segments) {
  return {kSend, 0, std::move(bytes), one_byte_segments};
}
Step Step::Echo() { return {kEcho, 0, {}, false}; }
Step Step::Close() { return {kClose, 0, {}, false}; }
Step Step::Hold() { return {kHold, 0, {}, false}; }
Step Step::Gate() { return {kGate, 0, {}, false}; }

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Values above 127 keep their bit pattern, so 0xFF becomes the byte FF even where char is
  // signed.
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

ScriptedPeer::ScriptedPeer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
  // Run picks a script with scripts_.size() - 1, which would wrap around for an empty list.
  if (scripts_.empty()) throw std::invalid_argument("ScriptedPeer needs a script");
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ||
      ::listen(listener_, 16) ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) || ::pipe(wake_)) {
    throw std::runtime_error("ScriptedPeer: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that a gate cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  const char stop = 1;
  // The byte is not read by anyone, so the pipe stays readable and every later poll sees the stop
  // as well.
  [[maybe_unused]] const auto ignored = ::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void ScriptedPeer::Run() {
  for (size_t index = 0;; ++index) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) {
      // Cancels the loop's increment, so that index counts accepted connections. At 0 it wraps to
      // the largest size_t and the increment brings it back to 0.
      --index;
      continue;
    }
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      --index;
      continue;
    }
    // With Nagle's algorithm on, the single bytes of a split send could be merged into larger
    // segments.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // One entry is added per accepted connection, so index is also this connection's place in
      // received_.
      received_.emplace_back();
    }
    changed_.notify_all();
    // With two scripts, connection 0 runs the first, and connections 1, 2 and later ones run the
    // second.
    const bool completed = Play(fd, scripts_[std::min(index, scripts_.size() - 1)], index);
    ::close(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted after the socket is closed and together with the result, so a test returning from
      // WaitForConnections can ask AllScriptsCompleted about those connections.
      ++finished_;
      all_completed_ = all_completed_ && completed;
    }
    changed_.notify_all();
  }
}

void ScriptedPeer::Append(size_t index, const char* data, size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_[index].append(data, size);
  }
  changed_.notify_all();
}

// Reads what is available (bounded wait); false on end of stream, error, time-out or stop.
bool ScriptedPeer::ReadSome(int fd, std::string& into, size_t index) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  // The pipe is polled too, so the destructor does not have to sit out the time-out.
  const int ready = ::poll(fds, 2, kIoTimeoutMs);
  if (ready <= 0 || fds[1].revents != 0) return false;
  char chunk[4096];
  const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
  if (n <= 0) return false;
  into.append(chunk, static_cast<size_t>(n));
  Append(index, chunk, static_cast<size_t>(n));
  return true;
}

// Returns false when a step could not be carried out. Echo and hold steps run until ReadSome fails
// for whatever reason, and then count as played.
bool ScriptedPeer::Play(int fd, const Script& script, size_t index) {
  // Bytes read beyond what a step asked for stay here for the next step.
  std::string pending;
  for (const Step& step : script) {
    switch (step.kind) {
      case Step::kExpect:
        while (pending.size() < step.count) {
          if (!ReadSome(fd, pending, index)) return false;
        }
        // If 6 bytes have arrived for a step that expects 4, the last 2 stay for the next step.
        pending.erase(0, step.count);
        break;
      case Step::kExpectHeader: {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
          if (!ReadSome(fd, pending, index)) return false;
        }
        pending.erase(0, end + 4);
        break;
      }
      case Step::kSend:
        if (step.split) {
          for (char c : step.bytes) {
            if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
            // Pacing, so that each byte leaves as its own segment.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        } else if (!step.bytes.empty() &&
                   ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) !=
                       static_cast<ssize_t>(step.bytes.size())) {
          return false;
        }
        break;
      case Step::kEcho: {
        // A client may send payload right behind its request; those bytes were read by an earlier
        // step and have to be echoed first.
        if (!pending.empty() &&
            ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL) < 0) {
          return false;
        }
        pending.clear();
        std::string chunk;
        while (ReadSome(fd, chunk, index)) {
          if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) return false;
          chunk.clear();
        }
        break;
      }
      case Step::kHold: {
        std::string ignored;
        while (ReadSome(fd, ignored, index)) ignored.clear();
        break;
      }
      case Step::kGate: {
        std::unique_lock<std::mutex> lock(mutex_);
        // Gates are numbered from 1 in the order they are reached, and gate 3 opens at the third
        // release. A release that comes early is kept, so its gate opens at once.
        const size_t gate = ++gates_reached_;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::milliseconds(kIoTimeoutMs),
                               [&] { return stopping_ || gates_released_ >= gate; }) ||
            stopping_) {
          return false;
        }
        break;
      }
      case Step::kClose:
        // Run closes the socket; steps after this one are not played.
        return true;
    }
  }
  return true;
}

bool ScriptedPeer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts connections whose script has ended, so one that is still being played is not included.
  return changed_.wait_for(lock, timeout, [&] { return finished_ >= count; });
}

bool ScriptedPeer::WaitForReceived(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Looks at the newest connection alone, and is false before the first one is accepted.
  return changed_.wait_for(lock, timeout,
                           [&] { return !received_.empty() && received_.back().size() >= count; });
}

size_t ScriptedPeer::GatesReached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gates_reached_;
}

void ScriptedPeer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++gates_released_;
  }
  changed_.notify_all();
}

size_t ScriptedPeer::Accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

std::vector<std::string> ScriptedPeer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool ScriptedPeer::AllScriptsCompleted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return all_completed_;
}

}  // namespace fake_proxy
