// Writes a small recording store for newcomers to inspect with chunkscope: three tracks of
// a few hundred frames in all, one plain, one with CRCs, one signed and encrypted.
//
//   chunkscope_sample_store <path>      (refuses to replace an existing file)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <iostream>
#include <mutex>
#include <vector>

#include "librecorder/file.h"
#include "librecorder/format.h"
#include "librecorder/index_chunk.h"
#include "librecorder/private_key.h"
#include "librecorder/track.h"

namespace {

constexpr uint64_t kChunkSize = 262144;
constexpr uint64_t kChunkCount = 24;
constexpr uint64_t kIdentifier = 20260101;
constexpr uint64_t kFramesPerChunk = 40;
constexpr uint64_t kChunksPerTrack = 3;
constexpr uint64_t kFrameInterval = 40;  // time units between frames

struct TrackPlan {
  uint32_t id;
  bool crc;
  bool sign;
  bool encrypt;
  uint64_t start;
};

// A new store has no index chunk yet: one is formatted and marked, and the store reopened so
// that its pages are offered as free index pages.
int AddIndexChunk(librecorder::File& file, const std::filesystem::path& path) {
  const uint64_t k = file.PopFreeChunk();
  librecorder::IndexChunk chunk;
  if (const int code = chunk.Load({&file, k}, true); code != 0) return code;
  if (const int code = file.SetChunkEntry(k, librecorder::MapEntry::Make(0, librecorder::kKindIndex)); code != 0) return code;
  return file.Init(path, 0, kChunkSize, kIdentifier).code;
}

int WriteTrack(librecorder::File& file, const TrackPlan& plan, const utility::PrivateKey& key) {
  const librecorder::AesKey aes_key = {0x51, 0x75, 0x61, 0x72, 0x76, 0x65, 0x78};
  librecorder::Track track;
  if (const int code = track.Init(plan.id, plan.crc, 0, 0, plan.sign ? key : utility::PrivateKey(), plan.encrypt, aes_key,
                                  {&file}, nullptr, nullptr, nullptr);
      code != 0) {
    return code;
  }
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  uint64_t t = plan.start;
  for (uint64_t c = 0; c < kChunksPerTrack; ++c) {
    const uint64_t k = file.PopFreeChunk();
    if (k == 0) return 2;
    if (const int code = track.StartChunk(&file, k); code != 0) return code;
    for (uint64_t f = 0; f < kFramesPerChunk; ++f, t += kFrameInterval) {
      const std::vector<uint8_t> payload(1000 + 97 * f, static_cast<uint8_t>(plan.id * 31 + f));
      if (!track.PrepareWrite(payload.size(), 0, 0, false)) return 3;
      const librecorder::FrameParts parts{{{payload.data(), payload.size()}, {}, {}}};
      if (const int code = track.WriteFrame(f % 10 == 0, parts, t); code != 0) return code;
      if (const int code = track.AppendIndex(t); code != 0) return code;
    }
    if (const int code = track.FinishChunk(true); code != 0) return code;
    // A gap between chunks, so that the index shows separate runs.
    t += 10000;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: chunkscope_sample_store <path>\n";
    return 1;
  }
  const std::filesystem::path path = std::filesystem::absolute(argv[1]);
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    std::cerr << path.string() << " exists; not replaced\n";
    return 1;
  }
  librecorder::File file(0);
  if (const int code = file.Init(path, kChunkCount, kChunkSize, kIdentifier).code; code != 0) {
    std::cerr << "File::Init failed: " << code << "\n";
    return 1;
  }
  if (const int code = AddIndexChunk(file, path); code != 0) {
    std::cerr << "index chunk: " << code << "\n";
    return 1;
  }
  utility::PrivateKey key;
  if (key.Generate() != 0) {
    std::cerr << "key generation failed\n";
    return 1;
  }
  const TrackPlan plans[] = {{1, false, false, false, 1000000},
                             {2, true, false, false, 1000000},
                             {7, true, true, true, 5000000}};
  for (const TrackPlan& plan : plans) {
    if (const int code = WriteTrack(file, plan, key); code != 0) {
      std::cerr << "track " << plan.id << ": " << code << "\n";
      return 1;
    }
  }
  std::cout << "Wrote " << path.string() << ": " << std::size(plans) << " tracks, "
            << std::size(plans) * kChunksPerTrack * kFramesPerChunk << " frames\n";
  return 0;
}
