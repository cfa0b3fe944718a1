// Opens a copy of a valid store with bytes changed from the input, written to a file on disk so
// that the disk file system and the direct-file layer are run too, the way the inspector opens
// one: a probe, the opening, every track opened, read with a cursor both ways, and closed. Then
// the same again, which must change no byte: the first opening's repairs have converged.
//
// Input: byte 0: bits 0-2 the file size, bits 3-5 the arguments of a first opening made
// before the inspector's (none, a probe of its own, or the creation of another store), bit 6 a
// further opening that changes the map and pages through the store's operations; then patches
// of {region, u16 offset, u8 length, bytes}. Regions: 0 header page, 1 map page, 2-4 the index pages of tracks
// 7, 2 and 1 (pages 61-63 of index chunk 1), 5 its page 0, 6-12 the record pages of data
// chunks 2-8, 13-19 the last 64 KiB of data chunks 2-8 (frame blocks), other values the start
// of free chunk 9.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>

#include "librecorder/file.h"
#include "librecorder/track.h"
#include "support/store_builder/recorded_store.h"
#include "support/store_builder/store_reader.h"
#include "support/temp_dir/temp_dir.h"

namespace {

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x5151;

const store_builder::RecordedStore& Base() {
  static const store_builder::RecordedStore base(
      C, 16, kId, 1, {{1, {2, 3, 4}, 30, 1000, false}, {2, {5, 6}, 100, 500000, true}, {7, {7, 8}, 20, 900000, false}});
  return base;
}

// A folder in memory where there is one: each input writes a store of 4 MiB.
const test_support::TempDir& Folder() {
  static const test_support::TempDir dir =
      std::filesystem::is_directory("/dev/shm") ? test_support::TempDir("/dev/shm") : test_support::TempDir();
  return dir;
}

uint64_t RegionBase(uint8_t region) {
  if (region == 0) return 0;
  if (region == 1) return 4096;
  if (region >= 2 && region <= 4) return 4096 + C + 4096 * (61 + region - 2);
  if (region == 5) return 4096 + C;
  if (region >= 6 && region <= 12) return 4096 + (2 + region - 6) * C;
  if (region >= 13 && region <= 19) return 4096 + (3 + region - 13) * C - 65536;
  return 4096 + 9 * C;
}

void ReadTrack(librecorder::Track& track) {
  (void)track.GetStart();
  (void)track.GetEnd();
  (void)track.CountChunks(0, std::numeric_limits<uint64_t>::max());
  (void)track.GetTimeRanges(1, 2000000);
  (void)track.FindChunk(3500);
  const librecorder::CursorResult cursor = track.OpenCursor(track.GetStart().time);
  if (cursor.code != 0) return;
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  uint64_t n = 0;
  for (; n < 400; ++n) {
    const librecorder::FrameResult r = track.ReadFrame(cursor.cursor, n);
    if (r.code != 0 || r.view.size < 0) break;
    (void)r.view.VerifyCrc();
  }
  while (n-- > 0) {
    const librecorder::FrameResult r = track.ReadFrame(cursor.cursor, n);
    if (r.code != 0 || r.view.size < 0) break;
  }
  track.CloseCursor(cursor.cursor);
}

// The inspector's opening: the probe, the opening with the header's values, every track. The
// bytes it wrote.
uint64_t Inspect(const std::filesystem::path& path) {
  librecorder::File file(0);
  const int probe = file.Init(path, 0, 0, 0).code;
  if (probe != 9 && probe != 10) return file.GetBytesWritten();
  const librecorder::InitResult opened = file.Init(path, 0, file.GetChunkSize(), file.GetIdentifier());
  if (opened.code != 0) return file.GetBytesWritten();
  (void)file.GetStats();
  for (const uint32_t id : opened.track_ids) {
    librecorder::Track track;
    if (track.Init(id, false, 0, 0, utility::PrivateKey(), false, librecorder::AesKey{}, {&file}, nullptr, nullptr,
                   nullptr) == 0) {
      ReadTrack(track);
    }
  }
  return file.GetBytesWritten();
}

// The map and page operations a recorder makes on an opened store.
void Change(const std::filesystem::path& path) {
  librecorder::File file(0);
  const librecorder::InitResult opened = file.Init(path, 0, C, kId);
  if (opened.code != 0) return;
  for (const uint32_t id : opened.track_ids) {
    for (librecorder::IndexPageRef& page : file.GetIndexPages(id).pages) {
      (void)page.WriteWithout(2);
      if (page.Append(2, 2600) == 0) (void)page.Write();
      (void)page.RemoveBack(2);
      (void)page.RemoveFront(2);
    }
  }
  const librecorder::FreeIndexPage free_page = file.PopFreeIndexPage();
  if (free_page.found) {
    librecorder::IndexPageRef page = free_page.page;
    page.Clear();
    page.SetTrackId(9);
    for (uint64_t t = 0; t < 200 && page.Append(3 + t % 2, t * 6000) == 0; ++t) {
    }
    (void)page.Write();
    file.PushFreeIndexPage(page);
  }
  const uint64_t chunk = file.PopFreeChunk();
  if (chunk != 0) (void)file.SetChunkEntry(chunk, librecorder::MapEntry::Make(9, 2));
  (void)file.DeleteTracks(std::set<uint32_t>(opened.track_ids.begin(), opened.track_ids.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  store_builder::StoreBuilder store = Base().builder();
  const uint8_t choice = size > 0 ? data[0] : 0;
  const uint64_t built = store.size();
  const uint64_t sizes[] = {built, built - 4096, built + C, 4096 + 2 * C, built + 4096, 4096 + 3 * C, built, built};
  store.Resize(sizes[choice & 7]);
  size_t at = 1;
  while (at + 4 <= size) {
    const uint64_t offset = RegionBase(data[at]) + (data[at + 1] | (data[at + 2] << 8));
    size_t length = data[at + 3];
    at += 4;
    if (length > size - at) length = size - at;
    store.PutBytes(offset, std::vector<uint8_t>(data + at, data + at + length));
    at += length;
  }
  const std::filesystem::path path = Folder() / "store";
  store.WriteTo(path);

  // A first opening with other arguments: refusals, or a new store made beside this one.
  const struct {
    bool made;
    uint64_t count, chunk_size, identifier;
    bool other;
  } args[] = {{false, 0, 0, 0, false},      {true, 4, C, kId, false},          {true, 0, 2 * C, kId, false},
              {true, 0, uint64_t{1} << 31, kId, false}, {true, 0, C, kId + 1, false}, {true, 11, C, 3, true},
              {true, 0, C, kId, false},     {true, 12, 0, kId, true}};
  const auto& first = args[(choice >> 3) & 7];
  if (first.made) {
    const std::filesystem::path other = Folder() / "new";
    librecorder::File file(0);
    (void)file.Init(first.other ? other : path, first.count, first.chunk_size, first.identifier);
    file.Close();
    std::filesystem::remove(other);
  }

  Inspect(path);
  if (Inspect(path) != 0) {
    // The second opening wrote: again from the start, to see whether it changed a byte.
    store.WriteTo(path);
    Inspect(path);
    const store_builder::StoreReader repaired(path);
    Inspect(path);
    if (store_builder::StoreReader(path).bytes() != repaired.bytes()) {
      std::fprintf(stderr, "a second opening changed the store: the repairs did not converge\n");
      std::abort();
    }
  }
  if ((choice & 0x40) != 0) Change(path);
  return 0;
}
