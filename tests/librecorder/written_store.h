#pragma once
// Tracks recorded into an open store by the library itself, a whole data chunk at a time as a
// recorder writes them, and read back through a track's cursor.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "librecorder/file.h"
#include "librecorder/track.h"

namespace librecorder_test {

struct ChunkPlan {
  uint32_t track = 0;
  uint64_t frames = 0;  // 0: as many as the chunk takes
  uint64_t start = 0;   // the time of the chunk's first frame (0: one step after the track's last)
};

struct Recording {
  // Each written chunk's track and frame times, in the order written.
  std::vector<std::pair<uint32_t, std::vector<uint64_t>>> chunks;
  // The frames of the track's newest `keep` chunks (all of them for 0), oldest first.
  std::vector<uint64_t> Times(uint32_t track, size_t keep = 0) const {
    std::vector<const std::vector<uint64_t>*> own;
    for (const auto& [id, times] : chunks) {
      if (id == track) own.push_back(&times);
    }
    std::vector<uint64_t> all;
    for (size_t i = keep == 0 || keep > own.size() ? 0 : own.size() - keep; i < own.size(); ++i) {
      all.insert(all.end(), own[i]->begin(), own[i]->end());
    }
    return all;
  }
};

inline std::vector<uint8_t> PayloadOf(uint32_t track, uint64_t time, uint64_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(track * 131 + time * 7 + i);
  return bytes;
}

inline int InitTrack(librecorder::Track& track, uint32_t id, librecorder::File& file, uint64_t count_limit = 0) {
  return track.Init(id, false, count_limit, 0, utility::PrivateKey(), false, librecorder::AesKey{}, {&file}, nullptr,
                    nullptr, nullptr);
}

// Each planned chunk is the lowest free one, started, filled and finished by its track (which
// first gives back what its count limit asks); a track's frames are `step` apart from `step`
// on (or from a chunk's own start), `payload` bytes each. 0, or the code of the call that failed.
inline int Record(librecorder::File& file, const std::vector<ChunkPlan>& plan, uint64_t payload, uint64_t step,
                  Recording& recording, uint64_t count_limit = 0) {
  std::map<uint32_t, std::unique_ptr<librecorder::Track>> tracks;
  std::map<uint32_t, uint64_t> next;
  for (const ChunkPlan& chunk : plan) {
    auto& track = tracks[chunk.track];
    if (!track) {
      track = std::make_unique<librecorder::Track>();
      if (const int code = InitTrack(*track, chunk.track, file, count_limit); code != 0) return code;
      next[chunk.track] = step;
    }
    std::lock_guard<utility::RecursiveMutex> lock(track->GetMutex());
    uint64_t& t = next[chunk.track];
    if (chunk.start != 0) t = chunk.start;
    if (const int code = track->ApplyRetention(t); code != 0) return code;
    const uint64_t k = file.PopFreeChunk();
    if (k == 0) return -1;
    if (const int code = track->StartChunk(&file, k); code != 0) return code;
    std::vector<uint64_t> times;
    for (uint64_t f = 0; chunk.frames == 0 || f < chunk.frames; ++f, t += step) {
      const std::vector<uint8_t> bytes = PayloadOf(chunk.track, t, payload);
      if (!track->PrepareWrite(bytes.size(), 0, 0, false)) {
        if (chunk.frames == 0) break;
        return -2;
      }
      const librecorder::FrameParts parts{{{bytes.data(), bytes.size()}, {}, {}}};
      if (const int code = track->WriteFrame(false, parts, t); code != 0) return code;
      if (const int code = track->AppendIndex(t); code != 0) return code;
      times.push_back(t);
    }
    if (const int code = track->FinishChunk(true); code != 0) return code;
    recording.chunks.emplace_back(chunk.track, std::move(times));
  }
  return 0;
}

// The times of the track's frames from its start to its end; each payload must be the one
// Record wrote.
inline std::vector<uint64_t> ReadTimes(librecorder::Track& track, uint32_t id, uint64_t payload) {
  std::vector<uint64_t> times;
  const librecorder::CursorResult cursor = track.OpenCursor(track.GetStart().time);
  if (cursor.code != 0) return times;
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  for (uint64_t n = 0;; ++n) {
    const librecorder::FrameResult r = track.ReadFrame(cursor.cursor, n);
    if (r.code != 0 || r.view.size < 0) break;
    EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), PayloadOf(id, r.view.time, payload))
        << "track " << id << ", frame " << n;
    times.push_back(r.view.time);
  }
  track.CloseCursor(cursor.cursor);
  return times;
}

}  // namespace librecorder_test
