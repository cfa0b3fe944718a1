#include "sock/proxy_params.h"

namespace sock {

ProxyParams::ProxyParams() : type_(0), port_(0), remotedns_(false) {}

ProxyParams::ProxyParams(int32_t type, const std::string& hostname, uint16_t port, bool remotedns,
                         const std::string& username, const std::string& password)
    : type_(type),
      hostname_(hostname),
      port_(port),
      remotedns_(remotedns),
      username_(username),
      password_(password) {}

ProxyParams::~ProxyParams() = default;

bool ProxyParams::operator==(const ProxyParams& other) const {
  return type_ == other.type_ && hostname_ == other.hostname_ && port_ == other.port_ &&
         remotedns_ == other.remotedns_ && username_ == other.username_ &&
         password_ == other.password_;
}

void ProxyParams::Clear() { *this = ProxyParams(); }

bool ProxyParams::IsValid() const {
  switch (type_) {
    case 0:
      return true;
    case 1:
    case 2:
      return !hostname_.empty() && port_ != 0;
    default:
      return false;
  }
}

std::string ProxyParams::ToString() const {
  if (hostname_.empty()) return {};
  std::string text;
  if (type_ == 1) {
    text = "http://";
  } else if (type_ == 2) {
    text = remotedns_ ? "socks5h://" : "socks5://";
  } else {
    return {};
  }
  if (!username_.empty() && !password_.empty()) text += username_ + ":" + password_ + "@";
  text += hostname_;
  if (port_ != 0) {
    text += ':';
    text += std::to_string(port_);
  }
  return text;
}

}  // namespace sock
