// The inspector on stores of 4, 8 and 16 GiB with 64 tracks, beside plain unbuffered reads of
// what the format makes it read: the header, the map, every index chunk, and the record pages
// of each track's oldest and newest data chunk (where its index is checked against the
// records). The ratio of the two, per size, is the figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chunkscope/report.h"
#include "librecorder/file.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

constexpr uint64_t C = 262144;
constexpr uint64_t kIdentifier = 7;
constexpr uint32_t kTracks = 64;
constexpr uint64_t kSlots = 170;
constexpr uint64_t kPagesPerIndexChunk = C / 4096;
constexpr uint64_t kSizes[] = {16384, 32768, 65536};  // chunks of 256 KiB: 4, 8 and 16 GiB

struct SampleStore {
  std::filesystem::path path;
  uint64_t chunk_count = 0;
  std::vector<uint64_t> index_chunks;
  std::vector<uint64_t> edge_chunks;  // each track's oldest and newest data chunk
};

using AlignedPtr = std::unique_ptr<void, decltype(&free)>;

AlignedPtr AlignedAlloc(uint64_t size) {
  void* raw = nullptr;
  if (posix_memalign(&raw, 4096, size) != 0) raw = nullptr;
  return {raw, free};
}

// Made as the server makes a store: created (preallocated) by the library, then the pages in
// use written into it, so that the rest reads as unwritten extents, not as holes.
void WriteAsServer(const store_builder::StoreBuilder& b, const std::filesystem::path& path) {
  {
    librecorder::File file(0);
    if (file.Init(path, b.chunk_count(), C, kIdentifier).code != 0) std::abort();
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  const auto& pages = b.pages();
  AlignedPtr run = AlignedAlloc(C);
  for (auto it = pages.begin(); it != pages.end();) {
    // Runs of consecutive pages in one write each.
    const uint64_t first = it->first;
    uint64_t n = 0;
    for (; it != pages.end() && it->first == first + n && n < C / 4096; ++it, ++n) {
      std::memcpy(static_cast<uint8_t*>(run.get()) + n * 4096, it->second.data(), 4096);
    }
    if (::pwrite(fd, run.get(), n * 4096, static_cast<off_t>(first * 4096)) != static_cast<ssize_t>(n * 4096)) {
      std::abort();
    }
  }
  if (::fdatasync(fd) != 0) std::abort();
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// One eighth of the chunks hold data, dealt round the tracks; each track's entries fill its
// own index pages.
std::unique_ptr<SampleStore> MakeStore(const test_support::TempDir& dir, uint64_t chunk_count) {
  auto store = std::make_unique<SampleStore>();
  store->chunk_count = chunk_count;
  store->path = dir / ("store-" + std::to_string(chunk_count));
  store_builder::StoreBuilder b(C, chunk_count, kIdentifier);
  const uint64_t data_chunks = chunk_count / 8;
  const uint64_t per_track = data_chunks / kTracks;
  const uint64_t pages_per_track = (per_track + kSlots - 1) / kSlots;
  const uint64_t pages = pages_per_track * kTracks;
  const uint64_t first_index = b.header_chunks();
  const uint64_t index_count = (pages + kPagesPerIndexChunk - 1) / kPagesPerIndexChunk;
  for (uint64_t i = 0; i < index_count; ++i) {
    store->index_chunks.push_back(first_index + i);
    b.SetMapEntry(first_index + i, 0, store_builder::kIndex);
  }
  uint64_t next_chunk = first_index + index_count;
  uint64_t page = 0;
  for (uint32_t track = 1; track <= kTracks; ++track) {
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
  WriteAsServer(b, store->path);
  return store;
}

// One store at a time: the sizes together would reserve 28 GiB of a shared disk.
const SampleStore& StoreFor(uint64_t chunk_count) {
  static test_support::TempDir dir;
  static std::unique_ptr<SampleStore> store;
  if (!store || store->chunk_count != chunk_count) {
    if (store) std::filesystem::remove(store->path);
    store.reset();
    store = MakeStore(dir, chunk_count);
  }
  return *store;
}

void BM_Chunkscope(benchmark::State& state, uint64_t chunk_count) {
  const SampleStore& store = StoreFor(chunk_count);
  const std::string path = store.path.string();
  const char* argv[] = {"chunkscope", "--path", path.c_str()};
  for (auto _ : state) {
    std::ostringstream out;
    if (chunkscope::Run(3, argv, out) != 0) state.SkipWithError(out.str().c_str());
    benchmark::DoNotOptimize(out.str());
  }
  state.counters["GiB"] = static_cast<double>(store.chunk_count * C) / (1 << 30);
}

void BM_PlainReads(benchmark::State& state, uint64_t chunk_count) {
  const SampleStore& store = StoreFor(chunk_count);
  const uint64_t map_bytes = (4 * store.chunk_count + 4095) / 4096 * 4096;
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

// Every run's time per iteration, by name: the ratio uses the medians of the repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) ns_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
  double Median(const std::string& name) const {
    const auto it = ns_.find(name);
    if (it == ns_.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  // Each size's pair runs back to back, on the same store.
  for (const uint64_t n : kSizes) {
    const std::string size = std::to_string(n);
    benchmark::RegisterBenchmark(("BM_Chunkscope/" + size).c_str(), BM_Chunkscope, n)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PlainReads/" + size).c_str(), BM_PlainReads, n)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const uint64_t n : kSizes) {
    const std::string size = std::to_string(n);
    const double scope = reporter.Median("BM_Chunkscope/" + size);
    const double plain = reporter.Median("BM_PlainReads/" + size);
    if (scope > 0 && plain > 0) {
      std::printf("chunkscope / plain reads, %.0f GiB: %.2f\n", static_cast<double>(n * C) / (1 << 30), scope / plain);
    }
  }
  return 0;
}
