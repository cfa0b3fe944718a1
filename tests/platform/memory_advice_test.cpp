/*
 * Checks that AdviseWholeUse leaves a mapping's bytes intact and writable, and that it makes the
 * mapping eligible for huge pages where the kernel offers them. Each test works on its own private
 * anonymous mapping, and the second reads the outcome from /proc/self/smaps.
 */
#include "platform/memory_advice.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// 8 MiB leaves room for an aligned 2 MiB page, the x86-64 huge page size, wherever mmap places the
// start.
constexpr uint64_t kSize = uint64_t{8} << 20;

struct Mapping {
  Mapping() : data(static_cast<uint8_t*>(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~Mapping() {
    // mmap reports failure as MAP_FAILED, not as null, so tests compare with that value before
    // using data.
    if (data != MAP_FAILED) ::munmap(data, kSize);
  }
  uint8_t* data;
};

// A file that cannot be opened gives an empty string, which the huge page test takes as no
// support.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The THPeligible line of the mapping that holds `address` in /proc/self/smaps; -1 when none.
int HugePageEligible(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0;
    unsigned long to = 0;
    // Only a mapping's first line starts with two hex numbers joined by '-'.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
      // The end address is exclusive. The flag then holds for the attribute lines that follow,
      // until the next mapping's first line.
      inside = from <= at && at < to;
    } else if (inside && line.rfind("THPeligible:", 0) == 0) {
      // 12 is the length of "THPeligible:", and stoi skips the padding before the number.
      return std::stoi(line.substr(12));
    }
  }
  return -1;
}

TEST(MemoryAdvice, KeepsTheBytesAndTheUse) {
  Mapping m;
  ASSERT_NE(m.data, MAP_FAILED);
  // Marks one byte in every 4096 with its step number modulo 256, so step 257 holds 1.
  for (uint64_t i = 0; i < kSize; i += 4096) m.data[i] = static_cast<uint8_t>(i >> 12);
  platform::AdviseWholeUse(m.data, kSize);
  for (uint64_t i = 0; i < kSize; i += 4096) ASSERT_EQ(m.data[i], static_cast<uint8_t>(i >> 12)) << i;
  m.data[kSize - 1] = 7;
  EXPECT_EQ(m.data[kSize - 1], 7);
  // Nothing to advise: no effect, no failure.
  platform::AdviseWholeUse(nullptr, kSize);
  platform::AdviseWholeUse(m.data, 0);
}

TEST(MemoryAdvice, AsksForLargePagesWhereTheSystemOffersThem) {
  const std::string mode = ReadFile("/sys/kernel/mm/transparent_hugepage/enabled");
  if (mode.empty() || mode.find("[never]") != std::string::npos) GTEST_SKIP() << "no transparent huge pages";
  Mapping m;
  ASSERT_NE(m.data, MAP_FAILED);
  platform::AdviseWholeUse(m.data, kSize);
  EXPECT_EQ(HugePageEligible(m.data + kSize / 2), 1);
}

}  // namespace
