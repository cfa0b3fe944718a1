#pragma once
// A store as a recorder leaves it: tracks of frames in data chunks, each track's index entries
// on one page at the end of the index chunk (where a writer takes its first pages), the other
// chunks free. It lists every frame it holds, so that what is read back can be compared.

#include <cstdint>
#include <vector>

#include "support/store_builder/store_builder.h"

namespace store_builder {

struct TrackLayout {
  uint32_t id = 0;
  std::vector<uint64_t> chunks;  // oldest first
  uint64_t frames_per_chunk = 0;
  uint64_t start = 0;            // time of the first frame
  bool crc = false;
};

struct RecordedFrame {
  uint32_t track = 0;
  uint64_t chunk = 0;
  uint64_t index = 0;  // record number in its chunk
  uint64_t time = 0;
  std::vector<uint8_t> payload;

  friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

class RecordedStore {
 public:
  // Frames 40 time units apart; 10000 between chunks, so that each chunk has one index entry.
  RecordedStore(uint64_t chunk_size, uint64_t chunk_count, uint64_t identifier, uint64_t index_chunk,
                std::vector<TrackLayout> tracks);

  StoreBuilder& builder() { return builder_; }
  const StoreBuilder& builder() const { return builder_; }
  const std::vector<RecordedFrame>& frames() const { return frames_; }
  const std::vector<TrackLayout>& tracks() const { return tracks_; }
  uint64_t index_chunk() const { return index_chunk_; }
  // The index page that holds the track's entries.
  uint64_t IndexPage(uint32_t track) const;

 private:
  StoreBuilder builder_;
  uint64_t index_chunk_;
  std::vector<TrackLayout> tracks_;
  std::vector<RecordedFrame> frames_;
};

}  // namespace store_builder
