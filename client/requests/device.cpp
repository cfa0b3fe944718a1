// Device-control requests.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/devices_generated.h"

namespace quarvex::client {

// Sends two requests that pick an output by device token and id; the override also carries the
// wanted state, while the request that disables it carries none.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_DEVICE)

// clang-format off
QUARVEX_SEND_CREATED(ShellyDeviceOutputOverride, shellydeviceoutputoverride, (uint64_t shellydevicetoken, int32_t id, bool state), (shellydevicetoken, id, state))
QUARVEX_SEND_CREATED(ShellyDeviceOutputDisableOverride, shellydeviceoutputdisableoverride, (uint64_t shellydevicetoken, int32_t id), (shellydevicetoken, id))
// clang-format on

}  // namespace quarvex::client
