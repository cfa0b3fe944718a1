/*
 * Hands out aligned blocks by over-allocating with malloc and storing the block's start just ahead
 * of the result, where AlignedFree finds it. The two therefore belong together, and neither mixes
 * with plain malloc or free. The rounding helpers stand alone.
 */
#include "utility/memory.h"

#include <cstdlib>
#include <cstring>

namespace utility {

void* AlignedAlloc(uint64_t size, uint64_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  constexpr uint64_t kSlot = sizeof(void*) - 1;  // room to find 8 bytes for the block start
  if (size > UINT64_MAX - alignment - kSlot) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(size + alignment + kSlot));
  if (block == nullptr) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(block);
  // With start 0x1010 and alignment 64, 0x1010 + 7 + 64 = 0x1057 is cut to 0x1040, which leaves
  // 0x30 bytes ahead, enough for the 8-byte slot.
  const uintptr_t aligned = (start + kSlot + alignment) & ~(alignment - 1);
  auto* result = block + (aligned - start);
  // The block start sits in the 8 bytes right before the returned pointer.
  std::memcpy(result - sizeof(void*), &block, sizeof(void*));
  return result;
}

void AlignedFree(void* block) {
  if (block == nullptr) return;
  void* start = nullptr;
  std::memcpy(&start, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
  std::free(start);
}

uint64_t PageAlign(uint64_t value) { return value & ~uint64_t{4095}; }

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
  if (multiple == 0 || value % multiple == 0) return value;
  // 10 with multiple 4 gives (2 + 1) * 4 = 12.
  return (value / multiple + 1) * multiple;
}

}  // namespace utility
