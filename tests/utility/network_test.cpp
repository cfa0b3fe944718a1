/*
 * Checks netmask arithmetic, address parsing and formatting, MIME lookup and the list of a
 * machine's usable addresses. Masks and addresses enter the arithmetic as host-order integers,
 * which a small helper parses from text. The adapter tests install a made-up address source for
 * their scope and look at what GetIPAddresses keeps, in which order and with which netmask. The
 * last test leaves the source alone and asks the real machine.
 */
#include "utility/network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/adapters.h"

namespace {

using platform::InterfaceAddress;

uint32_t Ip(const char* text) {
  in_addr address{};
  EXPECT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
  return ntohl(address.s_addr);
}

TEST(Masks, SubnetMaskText) {
  struct Case {
    uint32_t prefix;
    const char* text;
  } cases[] = {{0, "0.0.0.0"},         {1, "128.0.0.0"},         {8, "255.0.0.0"},
               {20, "255.255.240.0"},  {24, "255.255.255.0"},    {31, "255.255.255.254"},
               {32, "255.255.255.255"}, {33, ""},                 {64, ""},
               {0xFFFFFFFF, ""}};
  for (const auto& c : cases) EXPECT_EQ(utility::GetSubnetMask(c.prefix), c.text) << c.prefix;
}

TEST(Masks, PrefixLengthAndValidity) {
  struct Case {
    const char* mask;
    uint32_t prefix;
    bool valid;
  } cases[] = {{"0.0.0.0", 0, false},       {"128.0.0.0", 1, true},
               {"255.255.255.0", 24, true}, {"255.255.255.255", 32, true},
               {"255.255.15.0", 16, false}, {"255.0.255.0", 8, false},
               {"0.255.255.255", 0, false}, {"255.255.255.254", 31, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(utility::GetPrefixLength(Ip(c.mask)), c.prefix) << c.mask;
    EXPECT_EQ(utility::IsValidNetmask(Ip(c.mask)), c.valid) << c.mask;
  }
}

TEST(Masks, SubnetMembership) {
  struct Case {
    const char* address;
    const char* network;
    const char* mask;
    bool inside;
  } cases[] = {{"10.1.2.3", "10.1.0.0", "255.255.0.0", true},
               {"10.2.0.0", "10.1.0.0", "255.255.0.0", false},
               {"10.1.0.0", "10.1.0.0", "255.255.0.0", true},
               {"10.1.255.255", "10.1.0.0", "255.255.0.0", true},
               {"10.0.255.255", "10.1.0.0", "255.255.0.0", false},
               {"10.1.2.3", "10.1.9.9", "255.255.0.0", true},  // host bits of the network ignored
               {"192.168.1.1", "0.0.0.0", "0.0.0.0", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(utility::IsInSubnet(Ip(c.address), Ip(c.network), Ip(c.mask)), c.inside) << c.address;
  }
}

TEST(Addresses, IsIPAddressTable) {
  // Blanks around an address are accepted, but text after an inner blank is not. An octet may not
  // have a leading zero, "::" may stand for a single group but may occur once, and a "%" needs a
  // scope name after it.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.0.1", true},      {"  192.168.0.1 ", true},  {"0.0.0.0", true},
      {"255.255.255.255", true},  {"::1", true},             {"::", true},
      {"fe80::1%eth0", true},     {"::ffff:10.0.0.1", true}, {"2001:DB8:0:0:8:800:200C:417A", true},
      {"2001:db8::", true},       {"1:2:3:4:5:6:7::", true}, {"1::2:3.4.5.6", true},
      {"192.168.01.1", false},    {"256.0.0.1", false},      {"1.2.3", false},
      {"", false},                {"1.2.3.4.5", false},      {"fe80::1%", false},
      {"1:2:3:4:5:6:7:8:9", false}, {"::g", false},          {"1::2::3", false},
      {"12345::", false},         {"host.example", false},   {"1.2.3.4 x", false},
  };
  // The quotes in the message make leading and trailing blanks visible.
  for (const auto& c : cases) EXPECT_EQ(utility::IsIPAddress(c.text), c.valid) << '"' << c.text << '"';
}

TEST(Addresses, SocketAddressText) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "10.20.30.40", &v4.sin_addr);
  EXPECT_EQ(utility::ToIPv4Text(v4), "10.20.30.40");
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80:0:0:0:0:0:0:1", &v6.sin6_addr);
  // A scope is set to show that the text leaves it out: the result is "fe80::1", without a "%2".
  v6.sin6_scope_id = 2;
  EXPECT_EQ(utility::ToIPv6Text(v6), "fe80::1");
}

TEST(Web, MimeTypes) {
  // The lookup wants the extension alone, with its dot and in any letter case. "html" and
  // "index.html" therefore fall to the default, application/text, just as the unlisted ".mp4"
  // does.
  struct Case {
    const char* extension;
    const char* type;
  } cases[] = {{".htm", "text/html"},  {".HTML", "text/html"},        {".php", "text/html"},
               {".css", "text/css"},   {".txt", "text/plain"},        {".wasm", "application/wasm"},
               {".js", "application/javascript"},                     {".json", "application/json"},
               {".xml", "application/xml"}, {".swf", "application/x-shockwave-flash"},
               {".flv", "video/x-flv"}, {".png", "image/png"},        {".JPG", "image/jpeg"},
               {".jpe", "image/jpeg"}, {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
               {".bmp", "image/bmp"},  {".ico", "image/vnd.microsoft.icon"},
               {".tif", "image/tiff"}, {".tiff", "image/tiff"},       {".svg", "image/svg+xml"},
               {".svgz", "image/svg+xml"}, {".mp4", "application/text"}, {"", "application/text"},
               {"index.html", "application/text"}, {"html", "application/text"}};
  for (const auto& c : cases) EXPECT_EQ(utility::GetMimeType(c.extension), c.type) << c.extension;
}

InterfaceAddress V4(const char* name, const char* text, unsigned prefix,
                    platform::IP_SUFFIX_ORIGIN origin = platform::IpSuffixOriginManual) {
  InterfaceAddress entry;
  entry.interface = name;
  entry.family = AF_INET;
  // inet_pton stores the four bytes in network order, the first octet first.
  inet_pton(AF_INET, text, entry.address.data());
  entry.prefix_length = prefix;
  entry.suffix_origin = origin;
  return entry;
}

InterfaceAddress V6(const char* name, const char* text, unsigned prefix,
                    platform::IP_SUFFIX_ORIGIN origin) {
  InterfaceAddress entry;
  entry.interface = name;
  entry.family = AF_INET6;
  // Same as in V4, but the address fills sixteen bytes.
  inet_pton(AF_INET6, text, entry.address.data());
  entry.prefix_length = prefix;
  entry.suffix_origin = origin;
  return entry;
}

std::vector<InterfaceAddress> Machine() {
  using namespace platform;
  // Each entry stands for a reason to keep or drop an address. The loopback entries have the
  // manual origin, which is kept elsewhere, so their origin cannot be what removes them; the same
  // goes for 0.0.0.0.
  return {V4("lo", "127.0.0.1", 8),
          V6("lo", "::1", 128, IpSuffixOriginManual),
          V4("eth0", "192.168.10.5", 24, IpSuffixOriginDhcp),
          V6("eth0", "2001:db8::5", 64, IpSuffixOriginLinkLayerAddress),
          V6("eth0", "2001:db9::1", 32, IpSuffixOriginManual),  // short prefix, still no mask
          V6("eth0", "2001:db8::dead:beef", 64, IpSuffixOriginRandom),  // privacy address
          V6("eth0", "fe80::1", 64, IpSuffixOriginLinkLayerAddress),
          V4("eth1", "169.254.10.20", 16, IpSuffixOriginManual),
          V4("eth1", "169.254.77.1", 16, IpSuffixOriginRandom),  // self-assigned
          V4("eth1", "0.0.0.0", 0, IpSuffixOriginManual),
          V4("eth1", "10.0.0.1", 8, IpSuffixOriginWellKnown),
          V4("eth1", "10.0.0.2", 8, IpSuffixOriginOther)};
}

TEST(AdapterList, FiltersByOriginFamilyAndScope) {
  platform::test_seams::ScopedAdapterSource source(Machine);
  utility::AdapterAddressList all = utility::GetIPAddresses(false);
  ASSERT_EQ(all.result, 0);
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const auto& a : all.addresses) got.emplace_back(a.adaptername, a.address, a.netmask);
  // Manual, DHCP and link-layer origins stay; random, well-known and other origins go. The
  // source's order is kept. IPv6 entries get an empty netmask even with prefix 32, which
  // GetSubnetMask would turn into 255.255.255.255.
  EXPECT_EQ(got, (decltype(got){{"eth0", "192.168.10.5", "255.255.255.0"},
                                {"eth0", "2001:db8::5", ""},
                                {"eth0", "2001:db9::1", ""},
                                {"eth0", "fe80::1", ""},
                                {"eth1", "169.254.10.20", "255.255.0.0"}}));

  utility::AdapterAddressList global = utility::GetIPAddresses(true);
  ASSERT_EQ(global.result, 0);
  got.clear();
  for (const auto& a : global.addresses) got.emplace_back(a.adaptername, a.address, a.netmask);
  EXPECT_EQ(got, (decltype(got){{"eth0", "192.168.10.5", "255.255.255.0"},
                                {"eth0", "2001:db8::5", ""},
                                {"eth0", "2001:db9::1", ""}}));
}

TEST(AdapterList, OnlyLoopbackGivesAnEmptyList) {
  platform::test_seams::ScopedAdapterSource source([] {
    return std::vector<InterfaceAddress>{V4("lo", "127.0.0.1", 8),
                                         V6("lo", "::1", 128, platform::IpSuffixOriginManual)};
  });
  utility::AdapterAddressList list = utility::GetIPAddresses(false);
  // The query itself worked and filtering removed everything, so this counts as success with an
  // empty list.
  EXPECT_EQ(list.result, 0);
  EXPECT_TRUE(list.addresses.empty());
}

TEST(AdapterList, EmptyQueryIsAFailure) {
  {
    platform::test_seams::ScopedAdapterSource none([] { return std::vector<InterfaceAddress>{}; });
    utility::AdapterAddressList list = utility::GetIPAddresses(false);
    // A source that reports no address at all, not even loopback, gives result 1, unlike a list
    // emptied by filtering.
    EXPECT_EQ(list.result, 1);
    EXPECT_TRUE(list.addresses.empty());
  }
}

TEST(AdapterList, ALargeListIsFetchedAgainInABiggerBuffer) {
  // Declared before the source, because the lambda refers to it and must not outlive it.
  int calls = 0;
  platform::test_seams::ScopedAdapterSource large([&] {
    ++calls;
    std::vector<InterfaceAddress> list;
    for (int i = 0; i < 2000; ++i) {
      std::string text = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
      list.push_back(V4("eth0", text.c_str(), 16));
    }
    return list;
  });
  utility::AdapterAddressList list = utility::GetIPAddresses(false);
  EXPECT_EQ(list.result, 0);
  // The first call finds the buffer too small and the second fills the larger one; more calls
  // would mean the size was not learned from the first.
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(list.addresses.size(), 2000u);
  // Checking the last entry shows that the tail of the list arrived whole.
  EXPECT_EQ(list.addresses.back().address, "10.0.7.250");
  EXPECT_EQ(list.addresses.back().netmask, "255.255.0.0");
}

TEST(AdapterList, RealMachineListsOnlyUsableAddresses) {
  // No addresses can be expected by value here, so the test checks properties that hold on any
  // machine. An empty list passes too, as long as the query succeeds.
  utility::AdapterAddressList list = utility::GetIPAddresses(false);
  ASSERT_EQ(list.result, 0);
  for (const auto& a : list.addresses) {
    EXPECT_TRUE(utility::IsIPAddress(a.address)) << a.address;
    EXPECT_NE(a.address, "127.0.0.1");
    EXPECT_NE(a.address, "::1");
    EXPECT_FALSE(a.adaptername.empty());
  }
}

}  // namespace
