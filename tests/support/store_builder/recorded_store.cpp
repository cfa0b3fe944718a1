/*
 * Lays out tracks of generated frames in a StoreBuilder and records every frame as it goes, so a
 * reader's results can be compared with frames(). The constructor does all the writing: each
 * track's chunks are filled in order, each chunk yields one slot with its first and last frame
 * times, and the slots then go to the track's own index page.
 */
#include "support/store_builder/recorded_store.h"

namespace store_builder {

RecordedStore::RecordedStore(uint64_t chunk_size, uint64_t chunk_count, uint64_t identifier, uint64_t index_chunk,
                             std::vector<TrackLayout> tracks)
    : builder_(chunk_size, chunk_count, identifier), index_chunk_(index_chunk), tracks_(std::move(tracks)) {
  builder_.SetMapEntry(index_chunk_, 0, kIndex);
  for (const TrackLayout& track : tracks_) {
    std::vector<SlotValue> slots;
    uint64_t t = track.start;
    for (uint64_t c = 0; c < track.chunks.size(); ++c) {
      std::vector<Frame> chunk_frames;
      // The step also runs after the last frame: three frames from 0 get 0, 40 and 80 and leave t
      // at 120, so the next chunk starts at 10120.
      for (uint64_t f = 0; f < track.frames_per_chunk; ++f, t += 40) {
        Frame frame;
        frame.time = t;
        frame.payload.assign(150 + 13 * (f % 11), static_cast<uint8_t>(track.id * 31 + c * 7 + f));
        frame.crc = track.crc;
        frame.marker = f % 10 == 0;
        // The payload is copied here, before the frame is moved away below.
        frames_.push_back({track.id, track.chunks[c], f, t, frame.payload});
        chunk_frames.push_back(std::move(frame));
      }
      builder_.SetDataChunk(track.chunks[c], track.id, chunk_frames);
      // front() and back() need at least one frame in each chunk.
      slots.push_back({static_cast<unsigned>(c), track.chunks[c], chunk_frames.front().time, chunk_frames.back().time});
      t += 10000;
    }
    builder_.SetIndexPage(index_chunk_, IndexPage(track.id), track.id, slots);
  }
}

uint64_t RecordedStore::IndexPage(uint32_t track) const {
  // Pages are handed out backwards from the last: with 16 pages per chunk, the first track gets 15
  // and the second 14.
  uint64_t page = builder_.chunk_size() / kPage - 1;
  for (const TrackLayout& t : tracks_) {
    if (t.id == track) return page;
    --page;
  }
  return page;
}

}  // namespace store_builder
