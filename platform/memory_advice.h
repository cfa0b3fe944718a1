#pragma once
// Hints about how a range of memory will be used. The system may follow or ignore them; the
// bytes and what the range may be used for never change.

#include <cstdint>

namespace platform {

// The range will be written whole and kept for long: back it with large pages where the
// system can (transparent huge pages on Linux), so that it faults in once per 2 MiB instead
// of once per 4096 bytes, and unbuffered transfers pin fewer pages. `start` is page-aligned.
void AdviseWholeUse(void* start, uint64_t size);

}  // namespace platform
