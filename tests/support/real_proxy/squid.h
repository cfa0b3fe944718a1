#pragma once
// A real squid on a loopback port that demands HTTP Digest authentication
// (digest_file_auth with a password file of one user) and allows CONNECT to any port.

#include <cstdint>
#include <string>

#include "support/real_proxy/daemon.h"

namespace real_proxy {

class Squid {
 public:
  static constexpr const char* kBinary = "/usr/sbin/squid";
  static constexpr const char* kDigestHelper = "/usr/lib/squid/digest_file_auth";
  static constexpr const char* kRealm = "quarvex-test";

  Squid(std::string username, std::string password);
  // Starts squid and waits until it accepts connections; false with `why` filled on failure.
  bool Start(std::string* why);
  uint16_t port() const { return port_; }
  // squid's own log and access log, for failure messages.
  std::string Logs() const;

 private:
  bool StartOn(uint16_t port);

  std::string username_;
  std::string password_;
  TempDir dir_;
  Daemon daemon_;
  uint16_t port_ = 0;
};

}  // namespace real_proxy
