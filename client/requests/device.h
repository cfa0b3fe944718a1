#pragma once
// Device-control requests: the override of one output of a Shelly device.
#include <cstdint>
// clang-format off
#define QUARVEX_REQUESTS_DEVICE(X) \
  X(ShellyDeviceOutputOverride, shellydeviceoutputoverride, (uint64_t shellydevicetoken, int32_t id, bool state), (shellydevicetoken, id, state)) \
  X(ShellyDeviceOutputDisableOverride, shellydeviceoutputdisableoverride, (uint64_t shellydevicetoken, int32_t id), (shellydevicetoken, id))
// clang-format on
