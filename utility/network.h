#pragma once
// IP address and web helpers: the machine's unicast addresses, subnet masks and prefixes,
// address syntax, socket-address text and MIME types.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace utility {

struct AdapterAddress {
  std::string adaptername;
  std::string address;
  std::string netmask;  // dotted IPv4 mask; empty for every IPv6 entry
};

struct AdapterAddressList {
  int32_t result = 0;  // 0 ok, 1 the adapter query failed, 2 the list never fit
  std::vector<AdapterAddress> addresses;
};

// The unicast addresses of every adapter, without unspecified, loopback, self-assigned
// random-suffix and (when asked) link-local addresses.
AdapterAddressList GetIPAddresses(bool exclude_link_local);

// Masks, networks and addresses are host-order numbers, the first dotted byte most significant.
std::string GetSubnetMask(uint32_t prefix_length);
uint32_t GetPrefixLength(uint32_t mask);
bool IsValidNetmask(uint32_t mask);
bool IsInSubnet(uint32_t address, uint32_t network, uint32_t mask);

bool IsIPAddress(const std::string& text);
std::string ToIPv4Text(const sockaddr_in& address);
std::string ToIPv6Text(const sockaddr_in6& address);

// By extension with its full stop (".html"), without regard to case; "application/text" else.
std::string GetMimeType(const std::string& extension);

}  // namespace utility
