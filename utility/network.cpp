/*
 * Lists the machine's own IP addresses and offers small checks and conversions for addresses,
 * netmasks and file extensions. GetIPAddresses fetches adapter records into a growing buffer,
 * walks the adapters and their unicast addresses, filters them and turns the rest into text, with
 * a netmask from GetSubnetMask for IPv4. The functions that take 32-bit addresses or masks expect
 * the first octet in the top byte.
 */
#include "utility/network.h"

#include <arpa/inet.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/regex.hpp>

#include "platform/adapters.h"

namespace utility {

using namespace platform;

namespace {

constexpr size_t kFirstBufferSize = 25000;
constexpr int kMaxAttempts = 15;

struct MimeType {
  const char* extension;
  const char* type;
};

constexpr MimeType kMimeTypes[] = {
    {".htm", "text/html"},
    {".html", "text/html"},
    {".php", "text/html"},
    {".css", "text/css"},
    {".txt", "text/plain"},
    {".wasm", "application/wasm"},
    {".js", "application/javascript"},
    {".json", "application/json"},
    {".xml", "application/xml"},
    {".swf", "application/x-shockwave-flash"},
    {".flv", "video/x-flv"},
    {".png", "image/png"},
    {".jpe", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".tiff", "image/tiff"},
    {".tif", "image/tiff"},
    {".svg", "image/svg+xml"},
    {".svgz", "image/svg+xml"},
};

bool KeptOrigin(IP_SUFFIX_ORIGIN origin) {
  // Any other origin, such as a randomly generated suffix, keeps an address off the list.
  return origin == IpSuffixOriginManual || origin == IpSuffixOriginDhcp ||
         origin == IpSuffixOriginLinkLayerAddress;
}

// The address as text by its own family; empty when it has none we list.
std::string AddressText(const SOCKET_ADDRESS& address) {
  if (address.lpSockaddr == nullptr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  int family = address.lpSockaddr->sa_family;
  // The length is checked before the cast, so a record too short for its family is not read as
  // one.
  if (family == AF_INET && address.iSockaddrLength >= static_cast<int>(sizeof(sockaddr_in))) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.lpSockaddr);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return {};
  } else if (family == AF_INET6 && address.iSockaddrLength >= static_cast<int>(sizeof(sockaddr_in6))) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address.lpSockaddr);
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return {};
  } else {
    return {};
  }
  return text;
}

bool IsLinkLocal(const boost::asio::ip::address& address, const std::string& text) {
  // No dot is needed after 254: an octet can't exceed 255, so no longer number can match.
  if (address.is_v4()) return text.rfind("169.254", 0) == 0;
  auto bytes = address.to_v6().to_bytes();
  // Tests the 10-bit prefix fe80::/10: a second byte of 0x80 to 0xBF passes, 0xC0 does not.
  return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

}  // namespace

AdapterAddressList GetIPAddresses(bool exclude_link_local) {
  AdapterAddressList list;
  // Records of the list, so that the first one is aligned.
  std::vector<IP_ADAPTER_ADDRESSES> buffer(kFirstBufferSize / sizeof(IP_ADAPTER_ADDRESSES) + 1);
  ULONG size = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_ADDRESSES));
  ULONG status = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    status = GetAdaptersAddresses(AF_UNSPEC,
                                  GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_INCLUDE_ALL_INTERFACES,
                                  nullptr, buffer.data(), &size);
    if (status != ERROR_BUFFER_OVERFLOW) break;
    // Doubles whatever the call left in `size`, in 64 bits so that it can't wrap. Past 32 bits the
    // loop stops with the overflow status still set, which becomes result 2, as does running out
    // of attempts.
    uint64_t doubled = uint64_t{size} * 2;
    if (doubled > 0xFFFFFFFFu) break;
    buffer.assign(doubled / sizeof(IP_ADAPTER_ADDRESSES) + 1, IP_ADAPTER_ADDRESSES{});
    size = static_cast<ULONG>(std::min<uint64_t>(buffer.size() * sizeof(IP_ADAPTER_ADDRESSES),
                                                 0xFFFFFFFFu));
  }
  if (status == ERROR_BUFFER_OVERFLOW) {
    list.result = 2;
    return list;
  }
  if (status != ERROR_SUCCESS) {
    list.result = 1;
    return list;
  }
  // The records link to each other and to their addresses by pointers into `buffer`, so it must
  // stay unchanged during the walk; the list gets copies as strings.
  for (const auto* adapter = buffer.data(); adapter != nullptr; adapter = adapter->Next) {
    for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (!KeptOrigin(unicast->SuffixOrigin)) continue;
      std::string text = AddressText(unicast->Address);
      if (text.empty()) continue;
      boost::system::error_code error;
      auto address = boost::asio::ip::make_address(text, error);
      if (error || address.is_unspecified() || address.is_loopback()) continue;
      if (exclude_link_local && IsLinkLocal(address, text)) continue;
      // A dotted mask means nothing for IPv6, even for prefixes of 32 bits or fewer.
      std::string netmask = address.is_v4() ? GetSubnetMask(unicast->OnLinkPrefixLength) : "";
      list.addresses.push_back({adapter->AdapterName != nullptr ? adapter->AdapterName : "",
                                address.to_string(), netmask});
    }
  }
  return list;
}

std::string GetSubnetMask(uint32_t prefix_length) {
  if (prefix_length > 32) return {};
  // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. For 20, ones
  // shifted left by 12 give 0xFFFFF000, printed as the octets 255, 255, 240 and 0.
  uint32_t mask = prefix_length == 0 ? 0 : ~uint32_t{0} << (32 - prefix_length);
  return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 0xFF) + "." +
         std::to_string((mask >> 8) & 0xFF) + "." + std::to_string(mask & 0xFF);
}

uint32_t GetPrefixLength(uint32_t mask) {
  // Counts leading ones up to the first zero: 0xFFFFF000 gives 20, and 0xFF00FF00 gives 8 although
  // later bits are set. Testing the length first keeps the shift below 32.
  uint32_t length = 0;
  while (length < 32 && (mask & (0x80000000u >> length)) != 0) ++length;
  return length;
}

bool IsValidNetmask(uint32_t mask) {
  // A contiguous mask leaves host bits that share no bit with their successor: 0xFF & 0x100 is 0.
  // For 0xFF00FF00, 0x00FF00FF and 0x00FF0100 share 0x00FF0000. A zero mask would pass by
  // wraparound, so it is refused separately.
  uint32_t host_bits = ~mask;
  return mask != 0 && (host_bits & (host_bits + 1)) == 0;
}

bool IsInSubnet(uint32_t address, uint32_t network, uint32_t mask) {
  // `network` may be any address of the subnet: 0x1234 with mask 0xFFFFFF00 spans 0x1200 to
  // 0x12FF, both ends included.
  return (network & mask) <= address && address <= (network | ~mask);
}

bool IsIPAddress(const std::string& text) {
  // Compiled once, on the first call. The whole text has to match, but white space around it is
  // allowed, as is a % suffix after an IPv6 address.
  static const boost::regex pattern(
      R"re(((^\s*((([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\.){3}([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5]))\s*$)|(^\s*((([0-9A-Fa-f]{1,4}:){7}([0-9A-Fa-f]{1,4}|:))|(([0-9A-Fa-f]{1,4}:){6}(:[0-9A-Fa-f]{1,4}|((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3})|:))|(([0-9A-Fa-f]{1,4}:){5}(((:[0-9A-Fa-f]{1,4}){1,2})|:((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3})|:))|(([0-9A-Fa-f]{1,4}:){4}(((:[0-9A-Fa-f]{1,4}){1,3})|((:[0-9A-Fa-f]{1,4})?:((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}))|:))|(([0-9A-Fa-f]{1,4}:){3}(((:[0-9A-Fa-f]{1,4}){1,4})|((:[0-9A-Fa-f]{1,4}){0,2}:((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}))|:))|(([0-9A-Fa-f]{1,4}:){2}(((:[0-9A-Fa-f]{1,4}){1,5})|((:[0-9A-Fa-f]{1,4}){0,3}:((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}))|:))|(([0-9A-Fa-f]{1,4}:){1}(((:[0-9A-Fa-f]{1,4}){1,6})|((:[0-9A-Fa-f]{1,4}){0,4}:((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}))|:))|(:(((:[0-9A-Fa-f]{1,4}){1,7})|((:[0-9A-Fa-f]{1,4}){0,5}:((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}))|:)))(%.+)?\s*$)))re");
  return boost::regex_match(text, pattern);
}

// Only the address becomes text; the port, and in the IPv6 form the scope, are left out.
std::string ToIPv4Text(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr ? text : "";
}

std::string ToIPv6Text(const sockaddr_in6& address) {
  char text[INET6_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text) != nullptr ? text : "";
}

std::string GetMimeType(const std::string& extension) {
  for (const auto& entry : kMimeTypes) {
    // Case is ignored under the global locale, but the dot counts: ".HTML" matches, while "html"
    // falls through to the default.
    if (boost::algorithm::iequals(extension, entry.extension, std::locale())) return entry.type;
  }
  return "application/text";
}

}  // namespace utility
