/*
 * Checks how a flat list of interface addresses becomes the linked adapter list that
 * GetAdaptersAddresses writes into the caller's buffer. Two tests substitute a fixed source for
 * the machine's interfaces while a scoped object lives; the last reads the real ones.
 */
#include "platform/adapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// Three addresses on two interfaces. The second eth0 address comes after wlan0, so grouping must
// work by name and not just join neighbours.
std::vector<InterfaceAddress> TwoInterfaces() {
  InterfaceAddress a;
  a.interface = "eth0";
  a.family = AF_INET;
  inet_pton(AF_INET, "192.0.2.1", a.address.data());
  a.prefix_length = 24;
  InterfaceAddress b;
  b.interface = "wlan0";
  b.family = AF_INET6;
  inet_pton(AF_INET6, "2001:db8::1", b.address.data());
  b.prefix_length = 64;
  b.suffix_origin = IpSuffixOriginRandom;
  InterfaceAddress c = a;
  inet_pton(AF_INET, "198.51.100.7", c.address.data());
  c.prefix_length = 25;
  return {a, b, c};
}

TEST(Adapters, OverflowReportsTheSizeThenTheListFits) {
  test_seams::ScopedAdapterSource source(TwoInterfaces);
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
  ASSERT_GT(size, 0u);
  // A vector of the structure gives suitable alignment; the + 1 makes up for the division rounding
  // down.
  std::vector<IP_ADAPTER_ADDRESSES> buffer(size / sizeof(IP_ADAPTER_ADDRESSES) + 1);
  // One byte short is still an overflow, and the call overwrites the size with the full
  // requirement.
  ULONG small = size - 1;
  EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, buffer.data(), &small), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, size);
  ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, buffer.data(), &size), ERROR_SUCCESS);

  const IP_ADAPTER_ADDRESSES* eth0 = buffer.data();
  ASSERT_STREQ(eth0->AdapterName, "eth0");
  const IP_ADAPTER_UNICAST_ADDRESS* first = eth0->FirstUnicastAddress;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->OnLinkPrefixLength, 24);
  EXPECT_EQ(first->Address.lpSockaddr->sa_family, AF_INET);
  ASSERT_NE(first->Next, nullptr);
  // Prefix 25 belongs to the third entry, now chained behind the first on the same adapter.
  EXPECT_EQ(first->Next->OnLinkPrefixLength, 25);
  EXPECT_EQ(first->Next->Next, nullptr);
  const IP_ADAPTER_ADDRESSES* wlan0 = eth0->Next;
  ASSERT_NE(wlan0, nullptr);
  EXPECT_STREQ(wlan0->AdapterName, "wlan0");
  EXPECT_EQ(wlan0->FirstUnicastAddress->SuffixOrigin, IpSuffixOriginRandom);
  EXPECT_EQ(wlan0->FirstUnicastAddress->Address.iSockaddrLength,
            static_cast<int>(sizeof(sockaddr_in6)));
  EXPECT_EQ(wlan0->Next, nullptr);
}

TEST(Adapters, FamilyFilter) {
  test_seams::ScopedAdapterSource source(TwoInterfaces);
  std::vector<IP_ADAPTER_ADDRESSES> buffer(1000);
  ULONG size = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_ADDRESSES));
  ASSERT_EQ(GetAdaptersAddresses(AF_INET6, 0, nullptr, buffer.data(), &size), ERROR_SUCCESS);
  // eth0 has only IPv4 addresses, so it is left out entirely instead of being listed without
  // addresses.
  EXPECT_STREQ(buffer[0].AdapterName, "wlan0");
  EXPECT_EQ(buffer[0].Next, nullptr);
  EXPECT_EQ(GetAdaptersAddresses(AF_UNIX, 0, nullptr, buffer.data(), &size), ERROR_INVALID_PARAMETER);
}

// Results depend on the machine, so only ranges are checked; an empty list passes.
TEST(Adapters, MachineListHasPrefixLengths) {
  for (const auto& entry : ReadInterfaceAddresses()) {
    EXPECT_FALSE(entry.interface.empty());
    EXPECT_LE(entry.prefix_length, entry.family == AF_INET ? 32u : 128u);
  }
}

}  // namespace
