#pragma once
// A chunk of one store, and a place on a track's time axis.

#include <cstdint>

namespace librecorder {

class File;

struct ChunkRef {
  File* file = nullptr;
  uint64_t chunk = 0;

  friend bool operator==(const ChunkRef&, const ChunkRef&) = default;
};

struct ChunkPosition {
  ChunkRef chunk;
  uint64_t time = 0;

  // {none, 0, 0} means no position.
  bool IsSet() const { return chunk.file != nullptr || chunk.chunk != 0 || time != 0; }
  friend bool operator==(const ChunkPosition&, const ChunkPosition&) = default;
};

struct TimeRange {
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

}  // namespace librecorder
