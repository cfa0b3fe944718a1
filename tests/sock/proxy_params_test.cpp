/*
 * Checks how sock::ProxyParams judges its own validity, prints itself as a URL, and compares,
 * copies and clears. It is a plain value of six fields, so the tests need no network or shared
 * state. Validity and text are checked side by side because neither follows from the other.
 */
#include "sock/proxy_params.h"

#include <gtest/gtest.h>

namespace {

using sock::ProxyParams;

TEST(ProxyParams, DefaultIsDirectAndValidWithEmptyText) {
  const ProxyParams p;
  EXPECT_EQ(p.type_, 0);
  EXPECT_EQ(p.port_, 0);
  EXPECT_FALSE(p.remotedns_);
  EXPECT_TRUE(p.IsValid());
  EXPECT_EQ(p.ToString(), "");
}

TEST(ProxyParams, ValidityAndText) {
  const struct {
    ProxyParams params;
    bool valid;
    const char* text;
  } cases[] = {
      {{0, "proxy", 8080, true, "u", "p"}, true, ""},
      {{1, "proxy", 8080, false, "", ""}, true, "http://proxy:8080"},
      {{1, "proxy", 0, false, "", ""}, false, "http://proxy"},
      {{1, "", 8080, false, "u", "p"}, false, ""},
      {{2, "proxy", 1080, false, "u", "p"}, true, "socks5://u:p@proxy:1080"},
      {{2, "proxy", 1080, true, "u", "p"}, true, "socks5h://u:p@proxy:1080"},
      {{2, "", 1080, true, "", ""}, false, ""},
      {{2, "::1", 1080, false, "", ""}, true, "socks5://::1:1080"},
      {{1, "proxy", 3128, false, "user", ""}, true, "http://proxy:3128"},
      {{1, "proxy", 3128, false, "", "secret"}, true, "http://proxy:3128"},
      {{1, "proxy", 3128, false, "a:b", "c@d"}, true, "http://a:b:c@d@proxy:3128"},
      {{3, "proxy", 3128, false, "", ""}, false, ""},
      {{-1, "proxy", 3128, false, "", ""}, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.params.IsValid(), c.valid) << c.text;
    EXPECT_EQ(c.params.ToString(), c.text);
  }
}

TEST(ProxyParams, EqualityComparesEveryField) {
  // The unequal values differ from base in one field each, so a field dropped from the comparison
  // fails its own line.
  const ProxyParams base(2, "Proxy", 1080, false, "u", "p");
  EXPECT_EQ(base, ProxyParams(base));
  EXPECT_NE(base, ProxyParams(1, "Proxy", 1080, false, "u", "p"));
  EXPECT_NE(base, ProxyParams(2, "proxy", 1080, false, "u", "p"));
  EXPECT_NE(base, ProxyParams(2, "Proxy", 1081, false, "u", "p"));
  EXPECT_NE(base, ProxyParams(2, "Proxy", 1080, true, "u", "p"));
  EXPECT_NE(base, ProxyParams(2, "Proxy", 1080, false, "U", "p"));
  EXPECT_NE(base, ProxyParams(2, "Proxy", 1080, false, "u", "P"));
}

TEST(ProxyParams, ClearReturnsToDefault) {
  ProxyParams p(2, "proxy", 1080, true, "u", "p");
  ProxyParams copy;
  copy = p;
  EXPECT_EQ(copy, p);
  p.Clear();
  EXPECT_EQ(p, ProxyParams());
}

}  // namespace
