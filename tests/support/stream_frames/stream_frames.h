#pragma once
// Bodies of the stream frame events for tests, seeds and fuzz targets: a finished table, and
// the length-prefixed frame (the table's 32-bit little-endian length, the table, the media
// bytes). Header-only, so that the client's and the Qt client's tests share it without a
// library.
//
// The frame is built at its final size and filled in place: appending to a vector made from a
// 4-byte list makes GCC 12 at -O2 warn (-Warray-bounds) about the relocation it inlines.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace quarvex::client::testing {

using Bytes = std::vector<uint8_t>;

// The finished buffer of the table that `build` makes (it returns the root's offset).
template <typename Build>
Bytes FinishTable(Build build) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(build(builder));
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A length-prefixed frame event's body; `length_adjust` is added to the prefix only, to make
// frames whose prefix lies.
inline Bytes StreamFrame(const Bytes& table, const Bytes& media, int64_t length_adjust = 0) {
  const auto n = static_cast<uint32_t>(static_cast<int64_t>(table.size()) + length_adjust);
  Bytes body(4 + table.size() + media.size());
  for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(media.begin(), media.end(), std::copy(table.begin(), table.end(), body.begin() + 4));
  return body;
}

}  // namespace quarvex::client::testing
