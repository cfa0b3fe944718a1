#pragma once
// Aligned memory blocks and rounding of sizes and addresses.

#include <cstdint>

namespace utility {

// A block of at least `size` bytes aligned to `alignment`; null when the alignment is not a
// power of two, the size computation would overflow, or the allocation fails.
void* AlignedAlloc(uint64_t size, uint64_t alignment);
// Releases a block of AlignedAlloc; null is ignored.
void AlignedFree(void* block);

// Rounded down to a multiple of 4096.
uint64_t PageAlign(uint64_t value);
// The next multiple of `multiple` at or above `value`; `value` when `multiple` is 0.
uint64_t RoundUp(uint64_t value, uint64_t multiple);

}  // namespace utility
