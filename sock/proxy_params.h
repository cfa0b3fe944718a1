#pragma once
// How an outgoing TCP connection is made: directly, through an HTTP CONNECT proxy or
// through a SOCKS5 proxy.

#include <cstdint>
#include <string>

namespace sock {

class ProxyParams {
 public:
  ProxyParams();
  ProxyParams(int32_t type, const std::string& hostname, uint16_t port, bool remotedns,
              const std::string& username, const std::string& password);
  ProxyParams(const ProxyParams&) = default;
  ProxyParams& operator=(const ProxyParams&) = default;
  virtual ~ProxyParams();

  bool operator==(const ProxyParams& other) const;
  bool operator!=(const ProxyParams& other) const { return !(*this == other); }

  void Clear();
  bool IsValid() const;
  // URL text ("socks5h://user:password@host:port"). It carries the password: never log or
  // show it.
  std::string ToString() const;

  int32_t type_;          // 0 direct, 1 HTTP proxy, 2 SOCKS5 proxy
  std::string hostname_;  // proxy host name or literal address
  uint16_t port_;
  bool remotedns_;        // SOCKS5: the proxy resolves the destination name
  std::string username_;
  std::string password_;
};

}  // namespace sock
