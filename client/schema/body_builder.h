#pragma once
// The builder of request bodies. One builder serves every request of a connection: cleared
// before each request, so its buffer grows to the largest request once and stays there.

#include <cstddef>
#include <cstdint>
#include <span>

#include <flatbuffers/flatbuffers.h>

namespace quarvex::schema {

class BodyBuilder : public flatbuffers::FlatBufferBuilder {
 public:
  static constexpr size_t kInitialSize = 1024;
  static constexpr size_t kAlignment = 8;

  // Defaults are not forced (a scalar equal to its declared default is left out), identical
  // vtables are shared, and strings are not pooled (CreateString, never CreateSharedString).
  BodyBuilder() : flatbuffers::FlatBufferBuilder(kInitialSize, nullptr, false, kAlignment) {
    ForceDefaults(false);
    DedupVtables(true);
  }

  // Finishes the body with `root` at byte 0: no file identifier, no size prefix. The bytes
  // stay valid until the next Clear() or build; copy them into the frame.
  template <typename Table>
  std::span<const uint8_t> FinishBody(flatbuffers::Offset<Table> root) {
    Finish(root);
    return {GetBufferPointer(), GetSize()};
  }
};

}  // namespace quarvex::schema
