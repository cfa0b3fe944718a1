/*
 * Fixes the behaviour of decoder::Parameters: parsing key=value text, case-insensitive lookup,
 * editing and comparison. Most checks look at the ordered pairs or the text form, so they also
 * catch a change in where an edit lands or how a key is spelled.
 */
#include "decoder/parameters.h"

#include <gtest/gtest.h>

namespace {

using decoder::Parameters;
using Pairs = std::vector<Parameters::Pair>;

// A piece without "=" is dropped, and so is one whose key and value are both blank; if just one of
// them is empty, the pair stays.
TEST(Parameters, ParsesTheText) {
  const struct {
    const char* text;
    Pairs pairs;
  } cases[] = {
      {"packetization-mode=1;profile-level-id=42e01f;sprop-parameter-sets=Z0I=,aM4=",
       {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}, {"sprop-parameter-sets", "Z0I=,aM4="}}},
      // Blanks around keys and values are trimmed (RFC 6184's "a=1; b=2"), not inside them.
      {"a=1; b=2", {{"a", "1"}, {"b", "2"}}},
      {" a = 1 ;\tb\t=\t2\t; ", {{"a", "1"}, {"b", "2"}}},
      {"a key=a value", {{"a key", "a value"}}},
      {" ; = ;x= ", {{"x", ""}}},
      {"a=1;;b=2;", {{"a", "1"}, {"b", "2"}}},
      {"key=;=value", {{"key", ""}, {"", "value"}}},
      {"novalue;a=b=c", {{"a", "b=c"}}},  // cut at the first "="
      {"", {}},
      {"K=1;k=2;K=3", {{"K", "1"}, {"k", "2"}, {"K", "3"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parameters(c.text).pairs(), c.pairs) << c.text;
}

// Unlike the text form, a list gives one pair per string: "plain" becomes an empty pair instead of
// vanishing, so positions match the input.
TEST(Parameters, FromStringsKeepsEveryPair) {
  EXPECT_EQ(Parameters(std::vector<std::string>{"a=1", "plain", "=x", "b=", " c = 3 "}).pairs(),
            (Pairs{{"a", "1"}, {"", ""}, {"", "x"}, {"b", ""}, {"c", "3"}}));
}

// Media-type parameter names are case-insensitive (RFC 4855, RFC 2045 5.1): every lookup folds
// ASCII letters, and only them; values and the stored keys stay as written.
TEST(Parameters, LooksUpKeysInAnyAsciiCase) {
  const Parameters p("a=1; A=2;ab=3;Sprop-Parameter-Sets=Z0I=,aM4=;\xc9=4");
  EXPECT_EQ(p.GetValues("a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(p.Find("A").pairs(), (Pairs{{"a", "1"}, {"A", "2"}}));
  EXPECT_EQ(p.GetValues("AB"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(p.GetValues("sprop-parameter-sets"), (std::vector<std::string>{"Z0I=,aM4="}));
  EXPECT_EQ(p.GetValues("SPROP-PARAMETER-SETS"), (std::vector<std::string>{"Z0I=,aM4="}));
  // Lookup does not trim its argument, although parsing trims stored keys.
  EXPECT_TRUE(p.Find(" a").pairs().empty());
  EXPECT_TRUE(p.GetValues("b").empty());
  EXPECT_TRUE(p.GetValues("sprop-parameter-set").empty());
  EXPECT_TRUE(p.GetValues("\xe9").empty());  // not an ASCII letter: no folding
  EXPECT_EQ(p.GetValues("\xc9"), (std::vector<std::string>{"4"}));
}

// Set overwrites every matching key in place, keeps its stored spelling, and appends only when
// nothing matches. Hence B=5 changes b where it stands while c=4 goes to the end. Add appends even
// beside an existing b.
TEST(Parameters, Edits) {
  Parameters p("a=1;b=2;A=3");
  p.Set({"a", "9"});
  EXPECT_EQ(p.ToString(), "a=9;b=2;A=9");
  p.Set(Parameters("c=4;B=5"));
  EXPECT_EQ(p.ToString(), "a=9;b=5;A=9;c=4");
  p.Remove("A");
  EXPECT_EQ(p.ToStrings(), (std::vector<std::string>{"b=5", "c=4"}));
  p.Add({"b", "6"});
  p.Append(Parameters("d=7"));
  EXPECT_EQ(p.ToString(), "b=5;c=4;b=6;d=7");
  p.Remove("e");
  EXPECT_EQ(p.ToString(), "b=5;c=4;b=6;d=7");
  p.Clear();
  EXPECT_EQ(p.ToString(), "");
}

// A key equal to the prefix goes too; "x-sprop" has it in the wrong place and "spro" is too short.
TEST(Parameters, RemoveByPrefixIgnoresCase) {
  Parameters p("sprop-sps=1;Sprop-pps=2;sprop=3;x-sprop=4;spro=5");
  p.RemoveByPrefix("SPROP");
  EXPECT_EQ(p.ToString(), "x-sprop=4;spro=5");
}

TEST(Parameters, EqualityIgnoresOrderButCountsRepeats) {
  EXPECT_EQ(Parameters("a=1;b=2"), Parameters("b=2;a=1"));
  // Both sides have three pairs and the same distinct ones, so comparing sizes and membership
  // alone would wrongly call them equal.
  EXPECT_NE(Parameters("a=1;a=1;b=2"), Parameters("a=1;b=2;b=2"));
  EXPECT_NE(Parameters("a=1"), Parameters("a=1;a=1"));
  EXPECT_NE(Parameters("a=1"), Parameters("a=2"));
}

}  // namespace
