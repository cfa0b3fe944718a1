#pragma once
// Little-endian fields at any byte offset: the store's header keeps its u64 fields at offsets
// 4, 12 and 20, so nothing may assume natural alignment.

#include <cstdint>

namespace librecorder {

template <typename T>
inline T LoadLe(const uint8_t* p) {
  T value = 0;
  for (unsigned i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
  return value;
}

template <typename T>
inline void StoreLe(uint8_t* p, T value) {
  for (unsigned i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t LoadU16(const uint8_t* p) { return LoadLe<uint16_t>(p); }
inline uint32_t LoadU32(const uint8_t* p) { return LoadLe<uint32_t>(p); }
inline uint64_t LoadU64(const uint8_t* p) { return LoadLe<uint64_t>(p); }
inline void StoreU16(uint8_t* p, uint16_t v) { StoreLe(p, v); }
inline void StoreU32(uint8_t* p, uint32_t v) { StoreLe(p, v); }
inline void StoreU64(uint8_t* p, uint64_t v) { StoreLe(p, v); }

}  // namespace librecorder
