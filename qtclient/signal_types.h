#pragma once
// The parameter types of the Qt signals beyond Qt's own and the protocol records, and the one
// registration of every signal parameter type by the name the signals spell it with, so that
// queued connections can copy them.

#include <cstdint>

namespace client {

// One element of an order list of the GUI-order event, in the order the event gives them.
struct GUIORDER {
  uint64_t first = 0;
  uint64_t second = 0;
  bool operator==(const GUIORDER&) const = default;
};

// One element of a track's total-data list, in the order the event gives them.
struct DATASNAPSHOT {
  uint64_t first = 0;
  uint64_t second = 0;
  bool operator==(const DATASNAPSHOT&) const = default;
};

// Registers the parameter types of every signal of client::Connection; the first call does
// the work, later calls return at once. Thread-safe.
void RegisterSignalTypes();

}  // namespace client
