#pragma once
// Loopback helpers for connect tests: an echo server (the destination behind a proxy) and a
// port that refuses connections.

#include <atomic>
#include <cstdint>
#include <thread>

namespace fake_proxy {

// Echoes every byte on every accepted connection.
class EchoServer {
 public:
  // `ipv6` listens on ::1 instead of 127.0.0.1; Available() is false when that fails.
  explicit EchoServer(bool ipv6 = false);
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  bool Available() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  size_t Accepted() const { return accepted_.load(); }

 private:
  void Run();

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<size_t> accepted_{0};
  std::thread thread_;
};

// A port on 127.0.0.1 that is bound but not listening: a connect to it is refused, and no
// other process can take the port while this object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace fake_proxy
