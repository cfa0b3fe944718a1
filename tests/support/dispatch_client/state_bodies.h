#pragma once
// Server-state reply bodies for the dispatch tests, built the way a server builds them: every
// field present with one element in every list, unless the options leave a field out or put
// a rejected element into a list.

#include <cstdint>
#include <set>
#include <vector>

namespace quarvex::client::testing {

struct StateOptions {
  std::set<uint16_t> omit;  // voffsets of root fields to leave out
  // The voffset of a required list (24 to 34) whose one element lacks a needed field, or 120
  // for a node whose recording does; 0 for none.
  uint16_t invalid_list = 0;
  bool invalid_track = false;  // the recording's track lacks its index list
  uint32_t log_lines = 3;      // server-log lines, numbered from 1; line 2 has no message
  // Non-zero: the environment list holds this many offsets, all to one 24-byte string (a body
  // that verifies and asks its reader to copy that string this many times).
  uint32_t aliased_environment = 0;
};

std::vector<uint8_t> BuildSubscribeBody(const StateOptions& options = {});
std::vector<uint8_t> BuildGetStateBody(const StateOptions& options = {});

}  // namespace quarvex::client::testing
