#pragma once
// Page-aligned buffers for the page-file tests: the files refuse anything else.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/page_file.h"

namespace platform_test {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Aligned = std::unique_ptr<uint8_t, FreeDeleter>;

inline Aligned AlignedPages(size_t pages, uint8_t fill) {
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(platform::kPageSize, pages * platform::kPageSize));
  std::memset(p, fill, pages * platform::kPageSize);
  return Aligned(p);
}

}  // namespace platform_test
