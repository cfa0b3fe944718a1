#pragma once
// The monitor's ring of the last distinct server log lines, oldest first.

#include <cstddef>

#include <boost/circular_buffer.hpp>

#include "client/log_message.h"

namespace monitor {

constexpr size_t kLogRingCapacity = 1000;

using LogRing = boost::circular_buffer<quarvex::LOGMESSAGE>;

inline LogRing MakeLogRing() { return LogRing(kLogRingCapacity); }

// Appends the line unless the ring already holds an equal one (time, severity and text);
// a full ring drops its oldest line. Returns whether the line was stored.
bool AddToLogRing(LogRing& ring, const quarvex::LOGMESSAGE& line);

}  // namespace monitor
