// Opens a patched store the way the inspector does (a probe, then the real opening) and
// every track in it, then reads the tracks' frames: the header and map checks, index page
// parsing and the track's repairs, the record-area scan and frame reads.
//
// With bit 1 of byte 0 set, each track then writes a chunk and gives chunks back.
//
// Input: byte 0 picks the key the frames are read with (bit 0); then patches of {region, u16 offset,
// u8 length, bytes}. Regions: 0 header page, 1 map, 2-5 index pages 0-3 of chunk 2, 6-8 the
// record areas of data chunks 3, 4 and 6, other values the top 64 KiB of chunk 3 (blocks).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/track.h"
#include "platform/memory_file_system.h"
#include "support/store_builder/store_builder.h"

namespace {

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x5151;
const uint8_t kAesKey[32] = {9, 8, 7};

store_builder::Frame MakeFrame(uint64_t time, size_t size, bool crc) {
  store_builder::Frame f;
  f.time = time;
  f.payload.assign(size, static_cast<uint8_t>(time));
  f.crc = crc;
  f.marker = time % 2 == 0;
  return f;
}

const store_builder::StoreBuilder& Base() {
  static const store_builder::StoreBuilder base = [] {
    store_builder::StoreBuilder b(C, 8, kId);
    b.SetDataChunk(3, 5, {MakeFrame(1000, 300, true), MakeFrame(1500, 5000, false), MakeFrame(2000, 64, true)});
    b.SetDataChunk(4, 5, {MakeFrame(3000, 9000, false), MakeFrame(4000, 10, true)});
    store_builder::Frame secret = MakeFrame(9000, 32, false);
    secret.signature = std::vector<uint8_t>(256, 0x5A);
    secret.iv = std::vector<uint8_t>(16, 3);
    b.SetDataChunk(6, 8, {secret, MakeFrame(9100, 100, true)});
    b.SetIndexPage(2, 0, 5, {{0, 3, 1000, 2000}, {1, 4, 3000, 4000}});
    b.SetIndexPage(2, 1, 8, {{0, 6, 9000, 9100}});
    return b;
  }();
  return base;
}

uint64_t RegionBase(uint8_t region) {
  if (region == 0) return 0;
  if (region == 1) return 4096;
  if (region >= 2 && region <= 5) return 4096 + 2 * C + 4096 * (region - 2);
  if (region == 6) return 4096 + 3 * C;
  if (region == 7) return 4096 + 4 * C;
  if (region == 8) return 4096 + 6 * C;
  return 4096 + 4 * C - 65536;
}

void ReadTrack(librecorder::Track& track, const uint8_t* key) {
  (void)track.GetStart();
  (void)track.GetEnd();
  (void)track.CountChunks(0, std::numeric_limits<uint64_t>::max());
  (void)track.GetTimeRanges(1, 5000);
  (void)track.FindChunk(3500);
  for (librecorder::DataChunk& chunk : const_cast<std::vector<librecorder::DataChunk>&>(track.GetDataChunks())) {
    if (chunk.OpenReader() != 0) continue;
    (void)chunk.FindFrame(1600);
    librecorder::FrameCursor cursor;
    const auto count = chunk.GetFrameCount();
    for (uint64_t i = 0; count.code == 0 && i < count.count && i < 64; ++i) {
      int64_t step = i == 0 ? 0 : 1;
      const auto frame = chunk.Step(key, cursor, step);
      if (frame.code == 0 && frame.view.size >= 0) (void)frame.view.VerifyCrc();
    }
    chunk.ReleaseReader();
  }
}

// Appends a chunk of frames to the track, then gives chunks back from both ends.
void WriteTrack(librecorder::File& file, librecorder::Track& track) {
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  const uint64_t k = file.PopFreeChunk();
  if (k == 0 || track.StartChunk(&file, k) != 0) return;
  const uint8_t payload[300] = {1, 2, 3};
  for (uint64_t t = 0; t < 3; ++t) {
    if (!track.PrepareWrite(sizeof payload, 0, 0, false)) break;
    const uint64_t time = track.GetLastFrameTime() == ~uint64_t{0} ? 100 : track.GetLastFrameTime() + 40;
    if (track.WriteFrame(t == 0, {{{payload, sizeof payload}, {}, {}}}, time) != 0) break;
    (void)track.AppendIndex(time);
  }
  (void)track.FinishChunk(true);
  (void)track.ApplyRetention(1000000);
  (void)track.RemoveNewestChunk();
  (void)track.TruncateAfter(2500);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MemoryFileSystem fs;
  auto file_data = fs.File("/s/store");
  for (const auto& [page, bytes] : Base().pages()) file_data->WriteBytes(page * 4096, bytes.data(), bytes.size());
  file_data->size = Base().size();
  const uint8_t* key = size > 0 && (data[0] & 1) != 0 ? kAesKey : nullptr;
  size_t at = 1;
  while (at + 4 <= size) {
    const uint64_t offset = RegionBase(data[at]) + (data[at + 1] | (data[at + 2] << 8));
    size_t length = data[at + 3];
    at += 4;
    if (length > size - at) length = size - at;
    file_data->WriteBytes(offset, data + at, length);
    at += length;
  }
  librecorder::File file(0, fs);
  const int probe = file.Init("/s/store", 0, 0, 0).code;
  if (probe != 9 && probe != 10) return 0;
  const auto opened = file.Init("/s/store", 0, file.GetChunkSize(), file.GetIdentifier());
  if (opened.code != 0) return 0;
  (void)file.GetStats();
  for (const uint32_t id : opened.track_ids) {
    librecorder::Track track;
    if (track.Init(id, false, 0, 0, utility::PrivateKey(), false, librecorder::AesKey{}, {&file}, nullptr, nullptr,
                   nullptr) == 0) {
      ReadTrack(track, key);
      if (size > 0 && (data[0] & 2) != 0) WriteTrack(file, track);
    }
    (void)file.GetDataChunks(id);
  }
  return 0;
}
