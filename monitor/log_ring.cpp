#include "monitor/log_ring.h"

#include <algorithm>

namespace monitor {

bool AddToLogRing(LogRing& ring, const quarvex::LOGMESSAGE& line) {
  // Linear over at most the ring's capacity; the server sends a few lines a second.
  if (std::find(ring.begin(), ring.end(), line) != ring.end()) return false;
  ring.push_back(line);
  return true;
}

}  // namespace monitor
