/*
 * Tests the range before the alignment, so a request that breaks both rules gets kIoPosition.
 */
#include "platform/page_file.h"

#include <limits>

namespace platform {

int CheckTransfer(uint64_t offset, const void* buffer, uint64_t size) {
  constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Subtracting from the limit keeps offset plus size from wrapping.
  if (offset > kMaxOffset || size > kMaxOffset - offset) return kIoPosition;
  if (!IsPageAligned(offset) || !IsPageAligned(size) || !IsPageAligned(buffer)) return kIoTransfer;
  return kIoOk;
}

}  // namespace platform
