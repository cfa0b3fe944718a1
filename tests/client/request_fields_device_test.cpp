// Request rows: the override of a Shelly device's output.
#include <cstdint>

#include "client/schema/devices_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// Pins the two requests that set and lift an output override. Values equal to their defaults take
// no slot, so each row shows which arguments vanish: (4, 2, false) gives {4, 6}, and (4, 0, false)
// gives just {4}. On the wire, output 0 and a false state thus look the same as fields never set,
// and a reader gets them back as defaults.
const RequestRow kDeviceRows[] = {
    {"ShellyDeviceOutputOverrideStateFalse", 125, QUARVEX_REQUEST_CALL(ShellyDeviceOutputOverride, 4, 2, false),
     VerifierOf<quarvex::ShellyDeviceOutputOverrideRequest>(), {4, 6}},
    {"ShellyDeviceOutputOverrideOutputZero", 125, QUARVEX_REQUEST_CALL(ShellyDeviceOutputOverride, 4, 0, false),
     VerifierOf<quarvex::ShellyDeviceOutputOverrideRequest>(), {4}},
    // A negative id keeps its sign.
    {"ShellyDeviceOutputOverride", 125, QUARVEX_REQUEST_CALL(ShellyDeviceOutputOverride, 4, -3, true),
     VerifierOf<quarvex::ShellyDeviceOutputOverrideRequest>(), {4, 6, 8},
     [](const uint8_t* body) {
       const auto* request = Root<quarvex::ShellyDeviceOutputOverrideRequest>(body);
       EXPECT_EQ(request->token(), 4u);
       // The id is compared as a signed number; read as unsigned, -3 would become a huge positive
       // value.
       EXPECT_EQ(request->id(), -3);
       EXPECT_TRUE(request->override());
     }},
    {"ShellyDeviceOutputDisableOverrideOutputZero", 126, QUARVEX_REQUEST_CALL(ShellyDeviceOutputDisableOverride, 4, 0),
     VerifierOf<quarvex::ShellyDeviceOutputDisableOverrideRequest>(), {4}},
    {"ShellyDeviceOutputDisableOverride", 126, QUARVEX_REQUEST_CALL(ShellyDeviceOutputDisableOverride, 4, 1),
     VerifierOf<quarvex::ShellyDeviceOutputDisableOverrideRequest>(), {4, 6},
     [](const uint8_t* body) {
       EXPECT_EQ(Root<quarvex::ShellyDeviceOutputDisableOverrideRequest>(body)->token(), 4u);
       // Output 1 is used because 0 would leave slot 6 out, as the row before shows.
       EXPECT_EQ(Root<quarvex::ShellyDeviceOutputDisableOverrideRequest>(body)->id(), 1);
     }},
};

QUARVEX_REQUEST_ROWS(Device, kDeviceRows)

}  // namespace
}  // namespace quarvex::client::testing
