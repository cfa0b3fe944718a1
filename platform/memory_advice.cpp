#include "platform/memory_advice.h"

#include <sys/mman.h>

namespace platform {

void AdviseWholeUse(void* start, uint64_t size) {
  // Refused where the kernel has no transparent huge pages: the range keeps small pages.
  if (start != nullptr && size != 0) (void)::madvise(start, size, MADV_HUGEPAGE);
}

}  // namespace platform
