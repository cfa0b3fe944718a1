/*
 * Pins the text of the display connection states and the widths and values of several
 * enumerations, so that a number outside the named states is kept and gets an empty text.
 */
#include "client/enumerations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace quarvex {
namespace {

TEST(Enumerations, DisplayConnectionStateTextForm) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {{0, "Disconnected"}, {1, "Connected"}, {2, ""}, {7, ""}, {65535, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(EnumNameDisplayConnectionState(DisplayConnectionState{c.value})), c.text) << c.value;
  }
}

TEST(Enumerations, ValuesPassThroughAtTheirWidth) {
  static_assert(std::is_same_v<std::underlying_type_t<NodeState>, uint16_t>);
  static_assert(std::is_same_v<std::underlying_type_t<Severity>, uint8_t>);
  // 300 needs more than eight bits: over uint8_t this braced constant would not compile.
  EXPECT_EQ(static_cast<uint16_t>(NodeState{300}), 300);
  EXPECT_EQ(static_cast<uint16_t>(RecordingType{65535}), 65535);
  EXPECT_EQ(static_cast<uint8_t>(FileState{255}), 255);
  EXPECT_EQ(static_cast<int>(Severity::Critical), 5);
  EXPECT_EQ(static_cast<int>(TrackType::CoralDetector), 4);
}

}  // namespace
}  // namespace quarvex
