// Opens a patched store on a memory file and exercises what an opened store offers: the
// header and map checks, index chunk loading, page parsing and repair, the free lists and
// the map and page writes.
//
// Input: byte 0 picks the Init arguments, byte 1 the file size; then patches of
// {region, u16 offset, u8 length, bytes}. Regions: 0 header page, 1 map, 2-5 index pages
// 0-3 of chunk 1, 6 data chunk 2, other values the start of chunk 3.
#include <cstddef>
#include <cstdint>
#include <set>

#include "librecorder/file.h"
#include "librecorder/little_endian.h"
#include "platform/memory_file_system.h"

namespace {

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x5151;

void PutBase(platform::MemoryFileData& data) {
  uint8_t header[28] = {};
  librecorder::StoreU32(header, 1);
  librecorder::StoreU64(header + 4, librecorder::kSignature);
  librecorder::StoreU64(header + 12, C);
  librecorder::StoreU64(header + 20, kId);
  data.WriteBytes(0, header, sizeof header);
  // Chunk 1: index, chunk 2: data of track 7.
  const uint8_t map[16] = {0, 0, 0, 0, 0, 0, 0, 1, 7, 0, 0, 2, 0, 0, 0, 0};
  data.WriteBytes(4096, map, sizeof map);
  uint8_t page[4 + 3 * 24] = {};
  librecorder::StoreU32(page, 7);
  for (int s = 0; s < 3; ++s) {
    librecorder::StoreU64(page + 4 + 24 * s, 2);
    librecorder::StoreU64(page + 4 + 24 * s + 8, 1000 * s);
    librecorder::StoreU64(page + 4 + 24 * s + 16, 1000 * s + 500);
  }
  data.WriteBytes(4096 + C, page, sizeof page);
  data.size = 4096 + 4 * C;
}

uint64_t RegionBase(uint8_t region) {
  if (region == 0) return 0;
  if (region == 1) return 4096;
  if (region >= 2 && region <= 5) return 4096 + C + 4096 * (region - 2);
  if (region == 6) return 4096 + 2 * C;
  return 4096 + 3 * C;
}

void Exercise(librecorder::File& file, const std::vector<uint32_t>& tracks) {
  (void)file.GetStats();
  for (const uint32_t id : tracks) {
    (void)file.GetDataChunks(id);
    auto pages = file.GetIndexPages(id);
    for (auto& page : pages.pages) {
      (void)page.GetTimeRanges(0, ~uint64_t{0});
      (void)page.GetChunks();
      (void)page.ChunkAt(1200);
      (void)page.GetFirst();
      (void)page.GetLast();
      (void)page.WriteWithout(2);
      if (page.Append(2, 2600) == 0) (void)page.Write();
      (void)page.RemoveBack(2);
      (void)page.RemoveFront(2);
    }
  }
  auto free_page = file.PopFreeIndexPage();
  if (free_page.found) {
    free_page.page.Clear();
    free_page.page.SetTrackId(9);
    for (uint64_t t = 0; t < 200; ++t) {
      if (free_page.page.Append(3 + t % 2, t * 6000) != 0) break;
    }
    (void)free_page.page.Write();
    file.PushFreeIndexPage(free_page.page);
  }
  const uint64_t chunk = file.PopFreeChunk();
  if (chunk != 0) (void)file.SetChunkEntry(chunk, librecorder::MapEntry::Make(9, 2));
  (void)file.DeleteTracks(std::set<uint32_t>(tracks.begin(), tracks.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MemoryFileSystem fs;
  fs.SetFreeSpace({0, 20 * C});
  auto file_data = fs.File("/s/store");
  PutBase(*file_data);
  const uint8_t args = size > 0 ? data[0] : 0;
  const uint8_t size_choice = size > 1 ? data[1] : 0;
  const uint64_t sizes[] = {file_data->size, file_data->size - 4096, file_data->size + C, 4096 + 2 * C,
                            4096 + 2000 * C, 4096 + 3 * C, file_data->size + 4096};
  file_data->size = sizes[size_choice % (sizeof sizes / sizeof sizes[0])];
  size_t at = 2;
  while (at + 4 <= size) {
    const uint8_t region = data[at];
    const uint64_t offset = RegionBase(region) + (data[at + 1] | (data[at + 2] << 8));
    size_t length = data[at + 3];
    at += 4;
    if (length > size - at) length = size - at;
    file_data->WriteBytes(offset, data + at, length);
    at += length;
  }
  const uint64_t counts[] = {0, 0, 4, 11, 5};
  const uint64_t chunk_sizes[] = {C, C, 0, 2 * C, uint64_t{1} << 31};
  const uint64_t ids[] = {kId, kId, 0, kId + 1};
  const std::filesystem::path path = (args & 0x80) != 0 ? "/s/new" : "/s/store";
  librecorder::File file(0, fs);
  const auto result = file.Init(path, counts[args % 5], chunk_sizes[(args / 5) % 5], ids[(args / 25) % 4]);
  if (result.code == 0) Exercise(file, result.track_ids);
  file.Close();
  return 0;
}
