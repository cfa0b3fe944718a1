#pragma once
// One realistic body per table event, built with the schema's Create functions, with the line
// that the recording test double writes for it and, where the event needs a field, the same
// body without it. Shared by the dispatch's tests, its fuzz seeds and its benchmark.

#include <cstdint>
#include <string>
#include <vector>

namespace quarvex::client::testing {

struct EventBody {
  uint16_t number;
  std::vector<uint8_t> body;            // empty for the events without a body
  std::vector<uint8_t> without_needed;  // empty when the event needs no field
  std::string line;
};

// In number order, one per event that has a case.
const std::vector<EventBody>& EventBodies();

}  // namespace quarvex::client::testing
