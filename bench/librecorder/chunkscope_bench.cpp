// The inspector on stores of 4, 8 and 16 GiB of 256 KiB chunks with 64 tracks, and on one of
// 16 GiB of 64 MiB chunks with 8 tracks, beside plain unbuffered reads of what the format makes
// it read: the header, the map, every index chunk, and the record pages of each track's oldest
// and newest data chunk (where its index is checked against the records). The ratio of the
// two, per store, is the figure; a second baseline makes the same reads into fresh memory
// and looks at what it read, as any reader that keeps the map and index chunks must.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chunkscope/report.h"
#include "bench/time_reporter.h"
#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

constexpr uint64_t kIdentifier = 7;
constexpr uint64_t kSlots = 170;

struct Layout {
  const char* name;
  uint64_t chunk_size;
  uint64_t chunk_count;
  uint32_t tracks;
};

constexpr Layout kLayouts[] = {
    {"4GiB_256KiB", 262144, 16384, 64},
    {"8GiB_256KiB", 262144, 32768, 64},
    {"16GiB_256KiB", 262144, 65536, 64},
    {"16GiB_64MiB", uint64_t{64} << 20, 256, 8},
};

struct SampleStore {
  std::filesystem::path path;
  const Layout* layout = nullptr;
  std::vector<uint64_t> index_chunks;
  std::vector<uint64_t> edge_chunks;  // each track's oldest and newest data chunk
};

using AlignedPtr = std::unique_ptr<void, decltype(&free)>;

AlignedPtr AlignedAlloc(uint64_t size) {
  void* raw = nullptr;
  if (posix_memalign(&raw, 4096, size) != 0) raw = nullptr;
  return {raw, free};
}

// Made as the server makes a store: created (preallocated) by the library, index chunks
// written whole (a server zeroes a chunk it makes an index chunk), then the other pages in
// use, so that the rest reads as unwritten extents, not as holes. What failed, or empty.
std::string WriteAsServer(const store_builder::StoreBuilder& b, const std::vector<uint64_t>& index_chunks,
                          const std::filesystem::path& path) {
  const uint64_t c = b.chunk_size();
  {
    librecorder::File file(0);
    if (const int code = file.Init(path, b.chunk_count(), c, kIdentifier).code; code != 0) {
      return "creating the store failed with " + std::to_string(code) +
             (code == librecorder::kInitNoSpace ? " (no room)" : "");
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::string("opening the store failed: ") + std::strerror(errno);
  AlignedPtr run = AlignedAlloc(c);
  if (!run) {
    ::close(fd);
    return "no memory for a chunk";
  }
  std::string error;
  const auto& pages = b.pages();
  for (const uint64_t k : index_chunks) {
    std::memset(run.get(), 0, c);
    const uint64_t first = b.ChunkOffset(k) / 4096;
    for (auto it = pages.lower_bound(first); it != pages.end() && it->first < first + c / 4096; ++it) {
      std::memcpy(static_cast<uint8_t*>(run.get()) + (it->first - first) * 4096, it->second.data(), 4096);
    }
    if (::pwrite(fd, run.get(), c, static_cast<off_t>(b.ChunkOffset(k))) != static_cast<ssize_t>(c)) {
      error = std::string("writing an index chunk failed: ") + std::strerror(errno);
    }
  }
  for (auto it = pages.begin(); it != pages.end();) {
    // Runs of consecutive pages in one write each.
    const uint64_t first = it->first;
    uint64_t n = 0;
    for (; it != pages.end() && it->first == first + n && n < c / 4096; ++it, ++n) {
      std::memcpy(static_cast<uint8_t*>(run.get()) + n * 4096, it->second.data(), 4096);
    }
    if (::pwrite(fd, run.get(), n * 4096, static_cast<off_t>(first * 4096)) != static_cast<ssize_t>(n * 4096)) {
      error = std::string("writing pages failed: ") + std::strerror(errno);
    }
  }
  if (::fdatasync(fd) != 0 && error.empty()) error = std::string("syncing the store failed: ") + std::strerror(errno);
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return error;
}

// One eighth of the chunks hold data, dealt round the tracks; each track's entries fill its
// own index pages. Null, with `error` set, when the store cannot be made.
std::unique_ptr<SampleStore> MakeStore(const test_support::TempDir& dir, const Layout& layout, std::string& error) {
  auto store = std::make_unique<SampleStore>();
  store->layout = &layout;
  store->path = dir / (std::string("store-") + layout.name);
  store_builder::StoreBuilder b(layout.chunk_size, layout.chunk_count, kIdentifier);
  const uint64_t kPagesPerIndexChunk = layout.chunk_size / 4096;
  const uint64_t data_chunks = layout.chunk_count / 8;
  const uint64_t per_track = data_chunks / layout.tracks;
  const uint64_t pages_per_track = (per_track + kSlots - 1) / kSlots;
  const uint64_t pages = pages_per_track * layout.tracks;
  const uint64_t first_index = b.header_chunks();
  const uint64_t index_count = (pages + kPagesPerIndexChunk - 1) / kPagesPerIndexChunk;
  for (uint64_t i = 0; i < index_count; ++i) {
    store->index_chunks.push_back(first_index + i);
    b.SetMapEntry(first_index + i, 0, store_builder::kIndex);
  }
  uint64_t next_chunk = first_index + index_count;
  uint64_t page = 0;
  for (uint32_t track = 1; track <= layout.tracks; ++track) {
    std::vector<store_builder::SlotValue> slots;
    for (uint64_t c = 0; c < per_track; ++c) {
      const uint64_t k = next_chunk++;
      const uint64_t t = 1000000 * c + 1000;
      store_builder::Frame f;
      f.time = t;
      f.payload.assign(100, 1);
      b.SetDataChunk(k, track, {f});
      if (c == 0 || c + 1 == per_track) store->edge_chunks.push_back(k);
      slots.push_back({static_cast<unsigned>(slots.size()), k, t, t});
      if (slots.size() == kSlots || c + 1 == per_track) {
        b.SetIndexPage(store->index_chunks[page / kPagesPerIndexChunk], page % kPagesPerIndexChunk, track, slots);
        ++page;
        slots.clear();
      }
    }
  }
  std::filesystem::remove(store->path);
  error = WriteAsServer(b, store->index_chunks, store->path);
  if (!error.empty()) {
    std::filesystem::remove(store->path);
    return nullptr;
  }
  return store;
}

// One store at a time: the sizes together would reserve 28 GiB of a shared disk. Null, with
// the reason in `error`, when the layout's store cannot be made.
const SampleStore* StoreFor(const Layout& layout, std::string& error) {
  static test_support::TempDir dir;
  static std::unique_ptr<SampleStore> store;
  static const Layout* failed = nullptr;
  static std::string failure;
  if (failed == &layout) {
    error = failure;
    return nullptr;
  }
  if (!store || store->layout != &layout) {
    if (store) std::filesystem::remove(store->path);
    store.reset();
    store = MakeStore(dir, layout, failure);
    if (!store) {
      failed = &layout;
      error = failure;
      std::fprintf(stderr, "bench_chunkscope: %s: %s\n", layout.name, failure.c_str());
      return nullptr;
    }
  }
  return store.get();
}

// Each layout's store is reserved whole, in the temporary folder: one that lacks the room is
// left out with a message (a reservation that fails later is reported by the benchmark).
uint64_t StoreBytes(const Layout& layout) { return 4096 + layout.chunk_count * layout.chunk_size; }

bool HasRoomFor(const Layout& layout) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) {
    std::printf("bench_chunkscope: skipping %s: the free space of %s cannot be read: %s\n", layout.name,
                folder.c_str(), std::strerror(errno));
    return false;
  }
  // What this process may take, less room for the file system's own blocks.
  const uint64_t available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  const uint64_t needed = StoreBytes(layout) + (uint64_t{256} << 20);
  if (available >= needed) return true;
  std::printf("bench_chunkscope: skipping %s: its store needs %.1f GiB free in %s, which has %.1f GiB\n", layout.name,
              static_cast<double>(needed) / (1 << 30), folder.c_str(), static_cast<double>(available) / (1 << 30));
  return false;
}

void BM_Chunkscope(benchmark::State& state, const Layout& layout) {
  std::string error;
  const SampleStore* found = StoreFor(layout, error);
  if (found == nullptr) return state.SkipWithError(error.c_str());
  const SampleStore& store = *found;
  const std::string path = store.path.string();
  const char* argv[] = {"chunkscope", "--path", path.c_str()};
  for (auto _ : state) {
    std::ostringstream out;
    if (chunkscope::Run(3, argv, out) != 0) state.SkipWithError(out.str().c_str());
    benchmark::DoNotOptimize(out.str());
  }
}

void BM_PlainReads(benchmark::State& state, const Layout& layout) {
  std::string error;
  const SampleStore* found = StoreFor(layout, error);
  if (found == nullptr) return state.SkipWithError(error.c_str());
  const SampleStore& store = *found;
  const uint64_t C = layout.chunk_size;
  const uint64_t map_bytes = (4 * layout.chunk_count + 4095) / 4096 * 4096;
  AlignedPtr buffer = AlignedAlloc(C);
  if (!buffer) return;
  for (auto _ : state) {
    const int fd = ::open(store.path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("open");
      break;
    }
    ssize_t got = ::pread(fd, buffer.get(), 4096, 0);
    for (uint64_t at = 0; at < map_bytes; at += C) {
      got += ::pread(fd, buffer.get(), std::min<uint64_t>(C, map_bytes - at), static_cast<off_t>(4096 + at));
    }
    for (const uint64_t k : store.index_chunks) got += ::pread(fd, buffer.get(), C, static_cast<off_t>(4096 + k * C));
    // One frame per data chunk: its records fill one page.
    for (const uint64_t k : store.edge_chunks) got += ::pread(fd, buffer.get(), 4096, static_cast<off_t>(4096 + k * C));
    ::close(fd);
    benchmark::DoNotOptimize(got);
  }
}

// The same reads as a reader that keeps what it reads must make them: into fresh memory for
// the map and each index chunk (as an opening does), and looking at every map entry and every
// index page's track id. On a machine where touching fresh memory is dear, this is the floor.
void BM_PlainReadsHeld(benchmark::State& state, const Layout& layout) {
  std::string error;
  const SampleStore* found = StoreFor(layout, error);
  if (found == nullptr) return state.SkipWithError(error.c_str());
  const SampleStore& store = *found;
  const uint64_t C = layout.chunk_size;
  const uint64_t map_bytes = (4 * layout.chunk_count + 4095) / 4096 * 4096;
  AlignedPtr page = AlignedAlloc(4096);
  if (!page) return;
  for (auto _ : state) {
    const int fd = ::open(store.path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("open");
      break;
    }
    ssize_t got = ::pread(fd, page.get(), 4096, 0);
    uint64_t seen = 0;
    {
      AlignedPtr map = AlignedAlloc(map_bytes);
      got += ::pread(fd, map.get(), map_bytes, 4096);
      for (uint64_t at = 0; at < map_bytes; at += 4) {
        uint32_t entry = 0;
        std::memcpy(&entry, static_cast<uint8_t*>(map.get()) + at, 4);
        seen += entry >> 24;
      }
      std::vector<AlignedPtr> index;
      for (const uint64_t k : store.index_chunks) {
        index.push_back(AlignedAlloc(C));
        got += ::pread(fd, index.back().get(), C, static_cast<off_t>(4096 + k * C));
        for (uint64_t at = 0; at < C; at += 4096) {
          uint32_t track = 0;
          std::memcpy(&track, static_cast<uint8_t*>(index.back().get()) + at, 4);
          seen += track;
        }
      }
    }
    for (const uint64_t k : store.edge_chunks) got += ::pread(fd, page.get(), 4096, static_cast<off_t>(4096 + k * C));
    ::close(fd);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(seen);
  }
}


}  // namespace

int main(int argc, char** argv) {
  // Each store's pair runs back to back, on the same store.
  for (const Layout& layout : kLayouts) {
    if (!HasRoomFor(layout)) continue;
    const std::string name = layout.name;
    benchmark::RegisterBenchmark(("BM_Chunkscope/" + name).c_str(), BM_Chunkscope, layout)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PlainReads/" + name).c_str(), BM_PlainReads, layout)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PlainReadsHeld/" + name).c_str(), BM_PlainReadsHeld, layout)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  quarvex_bench::MedianReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  for (const Layout& layout : kLayouts) {
    const std::string name = layout.name;
    const double scope = reporter.Median("BM_Chunkscope/" + name);
    const double plain = reporter.Median("BM_PlainReads/" + name);
    const double held = reporter.Median("BM_PlainReadsHeld/" + name);
    if (scope > 0 && plain > 0) std::printf("chunkscope / plain reads, %s: %.2f\n", layout.name, scope / plain);
    if (scope > 0 && held > 0) std::printf("chunkscope / plain reads held, %s: %.2f\n", layout.name, scope / held);
  }
  return 0;
}
