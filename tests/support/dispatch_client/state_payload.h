#pragma once
// Server states as records, for the state writer's round trip and its benchmark: every
// member set to a value that is not its default (high bits set where a width or sign could
// be lost), every list holding elements whose own lists are filled too. Members without a
// wire form (a recording's optional1, optional2 and valuemap, a layout's value, the track id
// of a window's first item list) stay empty, as a reader gives them back.

#include <cstdint>

#include "client/server_state.h"

namespace quarvex::client::testing {

quarvex::RECORDING SampleRecording(uint64_t token);

// Every list non-empty, every scalar non-zero, `apistate` neither 0 nor 2.
quarvex::SUBSCRIBEPAYLOAD PopulatedPayload();

}  // namespace quarvex::client::testing
