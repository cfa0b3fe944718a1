#pragma once
// The adapter list shaped as GetAdaptersAddresses, built from getifaddrs: one adapter per
// interface (named by its interface name), its IPv4 and IPv6 unicast addresses in the order
// the kernel lists them, the on-link prefix length from the netmask.
//
// | address                                  | SuffixOrigin                  |
// |------------------------------------------|-------------------------------|
// | IPv4                                     | IpSuffixOriginManual          |
// | IPv6 temporary (privacy) address         | IpSuffixOriginRandom          |
// | IPv6 configured by hand (permanent)      | IpSuffixOriginManual          |
// | IPv6 autoconfigured                      | IpSuffixOriginLinkLayerAddress|
//
// Only the fields below exist; the records are laid out in the caller's buffer.

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct SOCKET_ADDRESS {
  sockaddr* lpSockaddr;
  int iSockaddrLength;
};

enum IP_PREFIX_ORIGIN {
  IpPrefixOriginOther = 0,
  IpPrefixOriginManual = 1,
  IpPrefixOriginWellKnown = 2,
  IpPrefixOriginDhcp = 3,
  IpPrefixOriginRouterAdvertisement = 4,
};

enum IP_SUFFIX_ORIGIN {
  IpSuffixOriginOther = 0,
  IpSuffixOriginManual = 1,
  IpSuffixOriginWellKnown = 2,
  IpSuffixOriginDhcp = 3,
  IpSuffixOriginLinkLayerAddress = 4,
  IpSuffixOriginRandom = 5,
};

struct IP_ADAPTER_UNICAST_ADDRESS {
  IP_ADAPTER_UNICAST_ADDRESS* Next;
  DWORD Flags;
  SOCKET_ADDRESS Address;
  IP_PREFIX_ORIGIN PrefixOrigin;
  IP_SUFFIX_ORIGIN SuffixOrigin;
  UINT8 OnLinkPrefixLength;
};

struct IP_ADAPTER_ADDRESSES {
  IP_ADAPTER_ADDRESSES* Next;
  DWORD IfIndex;
  LPSTR AdapterName;
  IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
};

constexpr ULONG GAA_FLAG_INCLUDE_GATEWAYS = 0x0080;
constexpr ULONG GAA_FLAG_INCLUDE_ALL_INTERFACES = 0x0100;
constexpr ULONG ERROR_NO_DATA = 232;

// ERROR_SUCCESS; ERROR_BUFFER_OVERFLOW with the size needed in *size when the buffer is null
// or too small; ERROR_NO_DATA when no interface has an address of the family;
// ERROR_INVALID_PARAMETER for a family other than AF_UNSPEC, AF_INET and AF_INET6.
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved,
                           IP_ADAPTER_ADDRESSES* addresses, ULONG* size);

// One unicast address of an interface, as the adapter list is built from.
struct InterfaceAddress {
  std::string interface;
  int family = AF_INET;  // AF_INET or AF_INET6
  std::array<uint8_t, 16> address{};  // network byte order; 4 bytes for IPv4
  unsigned prefix_length = 0;
  IP_SUFFIX_ORIGIN suffix_origin = IpSuffixOriginManual;
  uint32_t scope_id = 0;
};

// The machine's addresses as getifaddrs and /proc/net/if_inet6 give them.
std::vector<InterfaceAddress> ReadInterfaceAddresses();

namespace test_seams {

// While it lives, GetAdaptersAddresses is built from `source` instead of the machine.
class ScopedAdapterSource {
 public:
  explicit ScopedAdapterSource(std::function<std::vector<InterfaceAddress>()> source);
  ~ScopedAdapterSource();
  ScopedAdapterSource(const ScopedAdapterSource&) = delete;
  ScopedAdapterSource& operator=(const ScopedAdapterSource&) = delete;
};

}  // namespace test_seams

}  // namespace platform
