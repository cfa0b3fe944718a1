/*
 * Runs tables of raw scope strings through client::Scopes and compares what its getters report.
 * Each table row builds a fresh object from its strings, and the row's name is streamed into every
 * expectation so that a failure says which input broke. The value getters are tried with and
 * without the ONVIF prefix, with percent-encoding, repeated entries and wrong case. The last test
 * covers copying, the raw texts and the default-constructed object.
 */
#include "qtclient/scopes.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <string>
#include <vector>

namespace {

const std::string kOnvif = "onvif://www.onvif.org/";

// Keeps the given order, which matters because several rows depend on which of two scopes comes
// first.
std::vector<std::string> Prefixed(std::initializer_list<std::string> scopes) {
  std::vector<std::string> result;
  for (const std::string& scope : scopes) result.push_back(kOnvif + scope);
  return result;
}

TEST(ScopesTest, SingleValuesAndLists) {
  const struct {
    const char* name;
    std::vector<std::string> scopes;
    // A null QString stands for no such scope, while "" stands for a scope that is there with
    // nothing after its prefix.
    QString hardware;
    // The first name only; all of them, in order, are expected in names.
    QString name_value;
    QString mac;
    QStringList locations;
    QStringList models;
    QStringList names;
  } cases[] = {
      {"empty", {}, QString(), QString(), QString(), {}, {}, {}},
      {"first hardware wins",
       Prefixed({"hardware/A", "location/city/Berlin", "hardware/B", "location/Room%201"}),
       "A", QString(), QString(), {"city/Berlin", "Room 1"}, {}, {}},
      {"percent-decoded UTF-8",
       Prefixed({"name/Front%20Door", "name/Caf%C3%A9", "model/M%2F2", "macaddress/00%3A11"}),
       QString(), "Front Door", "00:11", {}, {"M/2"}, {"Front Door", QString("Caf") + QChar(0x00e9)}},
      {"prefixes are case-sensitive",
       Prefixed({"Hardware/A", "NAME/B", "Location/C"}), QString(), QString(), QString(), {}, {}, {}},
      {"a scope equal to the prefix is an empty value", Prefixed({"hardware/"}), "", QString(), QString(), {}, {}, {}},
      {"not behind the ONVIF prefix", {"hardware/A", "http://www.onvif.org/name/B"}, QString(), QString(), QString(),
       {}, {}, {}},
  };
  for (const auto& c : cases) {
    const client::Scopes scopes(c.scopes);
    EXPECT_EQ(scopes.GetHardware(), c.hardware) << c.name;
    // QString's == treats null and empty as equal, so the line above cannot tell a missing
    // hardware scope from "hardware/". This check can.
    EXPECT_EQ(scopes.GetHardware().isNull(), c.hardware.isNull()) << c.name;
    EXPECT_EQ(scopes.GetName(), c.name_value) << c.name;
    EXPECT_EQ(scopes.GetMacAddress(), c.mac) << c.name;
    EXPECT_EQ(scopes.GetLocations(), c.locations) << c.name;
    EXPECT_EQ(scopes.GetModels(), c.models) << c.name;
    EXPECT_EQ(scopes.GetNames(), c.names) << c.name;
  }
}

TEST(ScopesTest, Identifier) {
  const struct {
    const char* name;
    std::vector<std::string> scopes;
    // boost::none covers both no identifier scope and one whose text does not parse. The largest
    // accepted value in the table is 2^64 - 1.
    boost::optional<uint64_t> identifier;
  } cases[] = {
      {"none", {}, boost::none},
      {"a number", Prefixed({"quarvex/identifier/18446744073709551615"}), uint64_t{18446744073709551615u}},
      {"not a number, the later one not tried",
       Prefixed({"quarvex/identifier/12a", "quarvex/identifier/7"}), boost::none},
      {"no percent-decoding", Prefixed({"quarvex/identifier/%31"}), boost::none},
      {"empty", Prefixed({"quarvex/identifier/"}), boost::none},
      {"other scopes first", Prefixed({"name/x", "quarvex/identifier/42"}), uint64_t{42}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client::Scopes(c.scopes).GetIdentifier(), c.identifier) << c.name;
  }
}

TEST(ScopesTest, ManufacturerAndCapabilities) {
  const struct {
    const char* name;
    std::vector<std::string> scopes;
    // Matched by prefix and by case: "QuarvexLabs" counts, "quarvex" does not.
    bool quarvex;
    // Looked for anywhere in the text, even without the ONVIF prefix, as "x audio_encoder y"
    // shows.
    bool audio;
    bool video;
    bool streaming;
  } cases[] = {
      {"empty", {}, false, false, false, false},
      {"the product's server", Prefixed({"manufacturer/Quarvex"}), true, false, false, false},
      {"a maker that begins with the product word", Prefixed({"manufacturer/QuarvexLabs"}), true, false, false, false},
      {"another maker", Prefixed({"manufacturer/Other", "manufacturer/quarvex"}), false, false, false, false},
      {"capabilities anywhere",
       {"x audio_encoder y", kOnvif + "type/video_encoder", kOnvif + "Profile/Streaming"}, false, true, true, true},
      {"capabilities are case-sensitive", Prefixed({"type/Audio_Encoder", "profile/streaming"}), false, false, false,
       false},
  };
  for (const auto& c : cases) {
    const client::Scopes scopes(c.scopes);
    EXPECT_EQ(scopes.IsQuarvex(), c.quarvex) << c.name;
    EXPECT_EQ(scopes.HasAudioEncoder(), c.audio) << c.name;
    EXPECT_EQ(scopes.HasVideoEncoder(), c.video) << c.name;
    EXPECT_EQ(scopes.HasStreaming(), c.streaming) << c.name;
  }
}

TEST(ScopesTest, CopiesShareAndKeepTheTexts) {
  // Neither text has the ONVIF prefix, so this also shows that Texts() hands back scopes the
  // getters would not recognise, in their original order.
  const client::Scopes scopes({"a", "b"});
  const client::Scopes copy = scopes;
  EXPECT_EQ(copy.Texts(), (QStringList{"a", "b"}));
  EXPECT_TRUE(client::Scopes().Texts().isEmpty());
}

}  // namespace
