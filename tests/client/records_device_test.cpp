/*
 * Builds device, network, event and node records and checks that they behave as plain values.
 * Empty optionals stay distinct from a stored zero or false when copied, edits to a copy don't
 * reach the original, and default-built members keep their defaults.
 */
#include "client/records_device.h"

#include <gtest/gtest.h>

namespace quarvex {
namespace {

TEST(ShellyDeviceOutput, OptionalsKeepPresence) {
  const SHELLY_DEVICE_OUTPUT absent{1, true, {}, {}};
  EXPECT_FALSE(absent.temperature);
  EXPECT_FALSE(absent.override);

  const SHELLY_DEVICE_OUTPUT zero{1, true, 0.0, false};
  const SHELLY_DEVICE device{5, "a", "b", "c", true, {}, {absent, zero}, 0};
  const SHELLY_DEVICE copy = device;
  EXPECT_FALSE(copy.outputs[0].temperature);
  ASSERT_TRUE(copy.outputs[1].temperature);
  EXPECT_EQ(*copy.outputs[1].temperature, 0.0);
  // ASSERT stops the test before the dereference below, which is undefined on an empty optional.
  // The first tests presence, the second the stored false.
  ASSERT_TRUE(copy.outputs[1].override);
  EXPECT_FALSE(*copy.outputs[1].override);
}

TEST(NetworkInterface, AbsentAddressesAreEmptyAndCopiesIndependent) {
  NETWORKINTERFACE original;
  EXPECT_TRUE(original.address1.text.empty());
  EXPECT_EQ(original.address1.value, 0);
  original.addresses = {NETWORKINTERFACEADDRESS{"10.0.0.1", 24}};
  NETWORKINTERFACE copy = original;
  copy.addresses[0].text = "changed";
  EXPECT_EQ(original.addresses[0].text, "10.0.0.1");
}

TEST(EventAction, NestedListsCopyDeeply) {
  EVENTACTIONINPUT input{EventActionInputType{3}, "t", {EVENTACTIONINPUTENTRY3{1, "a"}}, {}, {}, {}, {}, {}};
  EVENTACTIONOUTPUT output{2, "o", {1}, {2}, {0xFFFFFFFFu}, {}, {EVENTACTIONOUTPUTENTRY2{4, -1, "x"}}, {}};
  const EVENTACTION original{10, "rule", {input}, {output}, true};
  EVENTACTION copy = original;
  // Both edits land in lists two levels down; copies sharing their inner lists would change "a"
  // and -1 in the original.
  copy.eventactioninputs[0].list1[0].text = "b";
  copy.eventactionoutputs[0].list2[0].value = 0;
  EXPECT_EQ(original.eventactioninputs[0].list1[0].text, "a");
  EXPECT_EQ(original.eventactionoutputs[0].list2[0].value, -1);
  EXPECT_FALSE(EVENTACTION{}.enabled);
}

TEST(Node, RecordingsInsideANodeKeepTheirDefaults) {
  NODE node;
  node.recordings.resize(1);
  EXPECT_EQ(node.recordings[0].token, RECORDING{}.token);
  EXPECT_EQ(node.state, NodeState{0});
  // Cut to eight bits, 300 would come back as 44.
  node.state = NodeState{300};  // 16 bits wide
  EXPECT_EQ(static_cast<uint16_t>(node.state), 300);
}

}  // namespace
}  // namespace quarvex
