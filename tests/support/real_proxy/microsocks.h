#pragma once
// A real SOCKS5 server (microsocks) on a loopback port that demands one user name and
// password (RFC 1929).

#include <cstdint>
#include <string>

#include "support/real_proxy/daemon.h"

namespace real_proxy {

class Microsocks {
 public:
  static constexpr const char* kBinary = "/usr/bin/microsocks";

  Microsocks(std::string username, std::string password);
  bool Start(std::string* why);
  uint16_t port() const { return port_; }

 private:
  std::string username_;
  std::string password_;
  TempDir dir_;
  Daemon daemon_;
  uint16_t port_ = 0;
};

}  // namespace real_proxy
