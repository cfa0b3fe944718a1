/*
 * Checks aligned allocation and the rounding helpers at their limits: tiny and huge alignments,
 * zero sizes, a zero multiple and values next to the top of 64 bits.
 */
#include "utility/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(AlignedAlloc, AlignsAndFrees) {
  // Alignments 1 and 2 are below pointer size, which posix_memalign refuses, and size 0 must still
  // give a block that can be freed.
  for (uint64_t alignment : {1u, 2u, 8u, 16u, 64u, 4096u, 65536u}) {
    for (uint64_t size : {0u, 1u, 100u, 4096u}) {
      void* block = utility::AlignedAlloc(size, alignment);
      ASSERT_NE(block, nullptr) << size << " " << alignment;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << size << " " << alignment;
      std::memset(block, 0xab, size);  // all of it is ours (ASan would say otherwise)
      utility::AlignedFree(block);
    }
  }
  utility::AlignedFree(nullptr);
}

TEST(AlignedAlloc, RejectsBadAlignmentAndOverflow) {
  EXPECT_EQ(utility::AlignedAlloc(16, 0), nullptr);
  EXPECT_EQ(utility::AlignedAlloc(16, 3), nullptr);
  EXPECT_EQ(utility::AlignedAlloc(16, 48), nullptr);
  // Adding room for the alignment would wrap past 2^64 to a small number, so the request has to
  // fail instead of returning a short block.
  EXPECT_EQ(utility::AlignedAlloc(UINT64_MAX, 8), nullptr);
  EXPECT_EQ(utility::AlignedAlloc(UINT64_MAX - 4096, 4096), nullptr);
}

TEST(Rounding, Cases) {
  // A multiple of 0 leaves the value as it is, and {1, 3, 3} shows that the multiple need not be a
  // power of two.
  const struct {
    uint64_t value, multiple, rounded;
  } round_up[] = {
      {4097, 4096, 8192}, {4096, 4096, 4096}, {5, 0, 5}, {0, 4096, 0}, {1, 3, 3}, {7, 7, 7},
  };
  for (const auto& c : round_up) {
    EXPECT_EQ(utility::RoundUp(c.value, c.multiple), c.rounded) << c.value << " " << c.multiple;
  }
  // PageAlign rounds down, unlike RoundUp: 8191 gives 4096, and 4095 gives 0.
  EXPECT_EQ(utility::PageAlign(8191), 4096u);
  EXPECT_EQ(utility::PageAlign(4096), 4096u);
  EXPECT_EQ(utility::PageAlign(4095), 0u);
  EXPECT_EQ(utility::PageAlign(UINT64_MAX), UINT64_MAX - 4095);
}

}  // namespace
