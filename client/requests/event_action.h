#pragma once
// Event-action requests: rules that join inputs to outputs under a name and an enabled flag.
// The request tables default `enabled` to false, unlike the EventAction table.
#include <cstdint>
#include <string>
#include <vector>

#include "client/records_device.h"
// clang-format off
#define QUARVEX_REQUESTS_EVENT_ACTION(X) \
  X(AddEventAction, addeventaction, (const std::string& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs, const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled), (name, eventactioninputs, eventactionoutputs, enabled)) \
  X(ChangeEventAction, changeeventaction, (uint64_t token, const std::string& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs, const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled), (token, name, eventactioninputs, eventactionoutputs, enabled))
// clang-format on
