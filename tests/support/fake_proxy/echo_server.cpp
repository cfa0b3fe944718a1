/*
 * Serves echo connections from one background thread and holds a bound but silent port for tests
 * of refused connects. The EchoServer constructor opens the listener and a wake-up pipe before it
 * starts the thread, which then polls the pipe, the listener and the clients together. The
 * destructor writes to the pipe, joins the thread and closes the descriptors after that, since the
 * loop still uses them until it ends.
 */
#include "support/fake_proxy/echo_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace fake_proxy {
namespace {

// Binds a stream socket to loopback port 0; returns the descriptor or -1.
int BindLoopback(bool ipv6, uint16_t& port) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  socklen_t length;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    length = sizeof(*a);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(*a);
  }
  // The zeroed storage leaves the port at 0, so the kernel picks a free one, and getsockname reads
  // back which.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length)) {
    ::close(fd);
    return -1;
  }
  port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

}  // namespace

EchoServer::EchoServer(bool ipv6) {
  listener_ = BindLoopback(ipv6, port_);
  if (listener_ >= 0 && ::listen(listener_, 128) != 0) {
    ::close(listener_);
    // The value -1 marks the server as unavailable, both for Available() and for the destructor.
    listener_ = -1;
  }
  if (listener_ < 0) {
    // A host without IPv6 is tolerated, and the caller has to ask Available(); a failure on IPv4
    // throws.
    if (!ipv6) throw std::runtime_error("EchoServer: cannot listen on 127.0.0.1");
    return;
  }
  if (::pipe(wake_)) throw std::runtime_error("EchoServer: pipe");
  thread_ = std::thread([this] { Run(); });
}

EchoServer::~EchoServer() {
  // An unavailable server has neither pipe nor thread, and joining a thread that was not started
  // would throw.
  if (listener_ < 0) return;
  const char stop = 1;
  [[maybe_unused]] const auto ignored = ::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

// One thread serves every connection: small test payloads never block a send for long.
void EchoServer::Run() {
  std::vector<int> clients;
  char buffer[16384];
  while (true) {
    // Slot 0 is the pipe, slot 1 the listener, and clients start at slot 2, where the loop below
    // begins.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (int fd : clients) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    std::vector<int> open;
    for (size_t i = 2; i < fds.size(); ++i) {
      const int fd = fds[i].fd;
      if (fds[i].revents == 0) {
        open.push_back(fd);
        continue;
      }
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      // A closed peer, an error and a short send all end the connection. MSG_NOSIGNAL keeps a
      // vanished peer from killing the process with SIGPIPE.
      if (n <= 0 || ::send(fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
        ::close(fd);
      } else {
        open.push_back(fd);
      }
    }
    clients = std::move(open);
    if (fds[1].revents & POLLIN) {
      // One connection is taken per round; others still queued keep the listener readable for the
      // next poll.
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        ++accepted_;
        clients.push_back(fd);
      }
    }
  }
  for (int fd : clients) ::close(fd);
}

RefusingPort::RefusingPort() {
  fd_ = BindLoopback(false, port_);
  if (fd_ < 0) throw std::runtime_error("RefusingPort: cannot bind 127.0.0.1");
}

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace fake_proxy
