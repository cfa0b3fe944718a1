#pragma once
// One realistic body per stream event, for the stream event tests, the fuzz seeds (the
// dispatch's and the Qt stream records') and whoever else wants valid frames: the frame
// events length-prefixed with their media bytes, the two table events bare, each with the line
// that the recording test double writes for it. Some events have more than one row.

#include <cstdint>
#include <string>
#include <vector>

namespace quarvex::client::testing {

struct StreamBody {
  uint16_t number;
  std::vector<uint8_t> body;
  std::string line;
};

// In number order; rows of one number keep their order.
const std::vector<StreamBody>& StreamBodies();

}  // namespace quarvex::client::testing
