/*
 * Offers the Windows call GetAdaptersAddresses on top of getifaddrs and /proc/net/if_inet6.
 * Addresses are gathered as a flat list, filtered by family, then grouped by interface name into
 * linked structures inside the caller's single buffer. Layout runs twice over the same list, once
 * to measure and once to write, so both passes must advance the offset identically. Tests can
 * replace the gathering step; a mutex guards that replacement.
 */
#include "platform/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Held also while the override or the system read runs, and not recursive: an override must not
// create or destroy a ScopedAdapterSource.
std::mutex source_mutex;
std::function<std::vector<InterfaceAddress>()> source_override;  // test seam only

constexpr unsigned kIfaTemporary = 0x01;  // IFA_F_TEMPORARY
constexpr unsigned kIfaPermanent = 0x80;  // IFA_F_PERMANENT

unsigned PrefixLength(const uint8_t* mask, size_t bytes) {
  unsigned length = 0;
  for (size_t i = 0; i < bytes; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      if ((mask[i] >> bit & 1) == 0) return length;
      ++length;
    }
  }
  return length;
}

struct Inet6Flags {
  std::string interface;
  std::array<uint8_t, 16> address;
  unsigned flags;
};

// /proc/net/if_inet6: address (32 hex digits), index, prefix length, scope, flags, name.
std::vector<Inet6Flags> ReadInet6Flags() {
  std::vector<Inet6Flags> entries;
  std::ifstream in("/proc/net/if_inet6");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string hex, index, prefix, scope, flags, name;
    // A line with missing fields or an address of another length is skipped; the lines after it
    // are still read.
    if (!(fields >> hex >> index >> prefix >> scope >> flags >> name) || hex.size() != 32) continue;
    Inet6Flags entry{name, {}, 0};
    bool ok = true;
    for (size_t i = 0; i < 16 && ok; ++i) {
      char* end = nullptr;
      std::string pair = hex.substr(i * 2, 2);
      entry.address[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), &end, 16));
      // Both characters must be consumed as hex; otherwise the loop ends and the entry is dropped.
      ok = end == pair.c_str() + 2;
    }
    char* end = nullptr;
    entry.flags = static_cast<unsigned>(std::strtoul(flags.c_str(), &end, 16));
    if (ok) entries.push_back(entry);
  }
  return entries;
}

// Rounds up to the next multiple of the strictest standard alignment. With an alignment of 16,
// offset 17 becomes (17 + 15) / 16 * 16 = 32, while 16 stays 16.
size_t Align(size_t offset) {
  constexpr size_t a = alignof(std::max_align_t);
  return (offset + a - 1) / a * a;
}

// Lays the list out at `base` (or only measures it when `base` is null); returns its size.
size_t Layout(const std::vector<InterfaceAddress>& entries, char* base) {
  // One adapter per distinct name, in order of first appearance: eth0, wlan0, eth0 becomes two
  // adapters, the first with two addresses.
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (std::find(names.begin(), names.end(), entry.interface) == names.end()) {
      names.push_back(entry.interface);
    }
  }
  size_t offset = 0;
  IP_ADAPTER_ADDRESSES* previous_adapter = nullptr;
  for (const auto& name : names) {
    // Offsets are aligned relative to base, so the caller's buffer must itself be aligned for the
    // structures.
    size_t adapter_at = Align(offset);
    offset = adapter_at + sizeof(IP_ADAPTER_ADDRESSES);
    size_t name_at = offset;
    offset += name.size() + 1;
    auto* adapter = base ? reinterpret_cast<IP_ADAPTER_ADDRESSES*>(base + adapter_at) : nullptr;
    if (adapter) {
      *adapter = IP_ADAPTER_ADDRESSES{};
      adapter->AdapterName = base + name_at;
      std::memcpy(base + name_at, name.c_str(), name.size() + 1);
      adapter->IfIndex = if_nametoindex(name.c_str());
      if (previous_adapter) previous_adapter->Next = adapter;
      previous_adapter = adapter;
    }
    IP_ADAPTER_UNICAST_ADDRESS* previous = nullptr;
    for (const auto& entry : entries) {
      if (entry.interface != name) continue;
      size_t unicast_at = Align(offset);
      size_t sockaddr_at = Align(unicast_at + sizeof(IP_ADAPTER_UNICAST_ADDRESS));
      size_t length = entry.family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
      offset = sockaddr_at + length;
      // The measuring pass leaves only after offset has moved, which keeps its total equal to that
      // of the writing pass.
      if (!base) continue;
      auto* unicast = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS*>(base + unicast_at);
      *unicast = IP_ADAPTER_UNICAST_ADDRESS{};
      if (entry.family == AF_INET6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(base + sockaddr_at);
        *address = sockaddr_in6{};
        address->sin6_family = AF_INET6;
        std::memcpy(&address->sin6_addr, entry.address.data(), 16);
        address->sin6_scope_id = entry.scope_id;
      } else {
        auto* address = reinterpret_cast<sockaddr_in*>(base + sockaddr_at);
        *address = sockaddr_in{};
        address->sin_family = AF_INET;
        std::memcpy(&address->sin_addr, entry.address.data(), 4);
      }
      // The pointers lead into the same buffer, so its bytes cannot be copied elsewhere and used
      // there.
      unicast->Address = {reinterpret_cast<sockaddr*>(base + sockaddr_at), static_cast<int>(length)};
      unicast->PrefixOrigin = entry.suffix_origin == IpSuffixOriginManual ? IpPrefixOriginManual
                                                                          : IpPrefixOriginRouterAdvertisement;
      unicast->SuffixOrigin = entry.suffix_origin;
      unicast->OnLinkPrefixLength = static_cast<UINT8>(std::min(entry.prefix_length, 128u));
      if (previous) {
        previous->Next = unicast;
      } else {
        adapter->FirstUnicastAddress = unicast;
      }
      previous = unicast;
    }
  }
  return offset;
}

}  // namespace

// An empty result stands for a failed getifaddrs as well as for no addresses.
std::vector<InterfaceAddress> ReadInterfaceAddresses() {
  std::vector<InterfaceAddress> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  std::vector<Inet6Flags> inet6 = ReadInet6Flags();
  for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_name == nullptr) continue;
    InterfaceAddress entry;
    entry.interface = item->ifa_name;
    entry.family = item->ifa_addr->sa_family;
    if (entry.family == AF_INET) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
      std::memcpy(entry.address.data(), &address->sin_addr, 4);
      if (item->ifa_netmask != nullptr) {
        const auto* mask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask);
        entry.prefix_length = PrefixLength(reinterpret_cast<const uint8_t*>(&mask->sin_addr), 4);
      }
    } else if (entry.family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(item->ifa_addr);
      std::memcpy(entry.address.data(), &address->sin6_addr, 16);
      entry.scope_id = address->sin6_scope_id;
      if (item->ifa_netmask != nullptr) {
        const auto* mask = reinterpret_cast<const sockaddr_in6*>(item->ifa_netmask);
        entry.prefix_length = PrefixLength(reinterpret_cast<const uint8_t*>(&mask->sin6_addr), 16);
      }
      entry.suffix_origin = IpSuffixOriginLinkLayerAddress;
      for (const auto& flags : inet6) {
        if (flags.interface == entry.interface && flags.address == entry.address) {
          // Temporary is tested first, so flags 0x81 give Random, 0x80 gives Manual and 0x00
          // leaves LinkLayerAddress.
          entry.suffix_origin = (flags.flags & kIfaTemporary)   ? IpSuffixOriginRandom
                                : (flags.flags & kIfaPermanent) ? IpSuffixOriginManual
                                                                : IpSuffixOriginLinkLayerAddress;
        }
      }
    } else {
      continue;
    }
    result.push_back(entry);
  }
  freeifaddrs(list);
  return result;
}

// Callers can ask twice: first with a null buffer to learn the size, then with one that fits. Each
// call reads the addresses anew, so the list can grow in between and the second call can ask for
// more again.
ULONG GetAdaptersAddresses(ULONG family, ULONG /*flags*/, void* /*reserved*/,
                           IP_ADAPTER_ADDRESSES* addresses, ULONG* size) {
  if (size == nullptr || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<InterfaceAddress> entries;
  {
    std::lock_guard lock(source_mutex);
    entries = source_override ? source_override() : ReadInterfaceAddresses();
  }
  if (family != AF_UNSPEC) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const InterfaceAddress& e) {
                                   return e.family != static_cast<int>(family);
                                 }),
                  entries.end());
  }
  if (entries.empty()) return ERROR_NO_DATA;
  size_t needed = Layout(entries, nullptr);
  if (needed > 0xFFFFFFFFu) return ERROR_BUFFER_OVERFLOW;
  if (addresses == nullptr || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  // The entries are this call's own copy, so the size measured above still holds.
  Layout(entries, reinterpret_cast<char*>(addresses));
  return ERROR_SUCCESS;
}

namespace test_seams {

ScopedAdapterSource::ScopedAdapterSource(std::function<std::vector<InterfaceAddress>()> source) {
  std::lock_guard lock(source_mutex);
  source_override = std::move(source);
}

// Goes back to the system's addresses, not to an earlier override, so these objects do not nest.
ScopedAdapterSource::~ScopedAdapterSource() {
  std::lock_guard lock(source_mutex);
  source_override = nullptr;
}

}  // namespace test_seams

}  // namespace platform
