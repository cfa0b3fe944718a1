// The inspector on sparse stores of 4, 8 and 16 GiB with 64 tracks, beside plain unbuffered
// reads of the same header, map and index bytes. The ratio of the two is the figure; the
// inspector's cost must grow linearly with the number of chunks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "chunkscope/report.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

constexpr uint64_t C = 262144;
constexpr uint32_t kTracks = 64;
constexpr uint64_t kSlots = 170;
constexpr uint64_t kPagesPerIndexChunk = C / 4096;

struct SampleStore {
  std::filesystem::path path;
  std::vector<uint64_t> index_chunks;
  uint64_t chunk_count = 0;
};

// One eighth of the chunks hold data, dealt round the tracks; each track's entries fill its
// own index pages.
SampleStore MakeStore(const test_support::TempDir& dir, uint64_t chunk_count) {
  SampleStore store;
  store.chunk_count = chunk_count;
  store.path = dir / ("store-" + std::to_string(chunk_count));
  store_builder::StoreBuilder b(C, chunk_count, 7);
  const uint64_t data_chunks = chunk_count / 8;
  const uint64_t per_track = data_chunks / kTracks;
  const uint64_t pages_per_track = (per_track + kSlots - 1) / kSlots;
  const uint64_t pages = pages_per_track * kTracks;
  const uint64_t first_index = b.header_chunks();
  const uint64_t index_count = (pages + kPagesPerIndexChunk - 1) / kPagesPerIndexChunk;
  for (uint64_t i = 0; i < index_count; ++i) {
    store.index_chunks.push_back(first_index + i);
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
      slots.push_back({static_cast<unsigned>(slots.size()), k, t, t});
      if (slots.size() == kSlots || c + 1 == per_track) {
        b.SetIndexPage(store.index_chunks[page / kPagesPerIndexChunk], page % kPagesPerIndexChunk, track, slots);
        ++page;
        slots.clear();
      }
    }
  }
  b.WriteTo(store.path);
  return store;
}

const SampleStore& StoreFor(uint64_t chunk_count) {
  static test_support::TempDir dir;
  static std::map<uint64_t, SampleStore> stores;
  auto it = stores.find(chunk_count);
  if (it == stores.end()) it = stores.emplace(chunk_count, MakeStore(dir, chunk_count)).first;
  return it->second;
}

void BM_Chunkscope(benchmark::State& state) {
  const SampleStore& store = StoreFor(static_cast<uint64_t>(state.range(0)));
  const std::string path = store.path.string();
  const char* argv[] = {"chunkscope", "--path", path.c_str()};
  for (auto _ : state) {
    std::ostringstream out;
    if (chunkscope::Run(3, argv, out) != 0) state.SkipWithError(out.str().c_str());
    benchmark::DoNotOptimize(out.str());
  }
  state.SetComplexityN(state.range(0));
  state.counters["GiB"] = static_cast<double>(store.chunk_count * C) / (1 << 30);
}

void BM_PlainReads(benchmark::State& state) {
  const SampleStore& store = StoreFor(static_cast<uint64_t>(state.range(0)));
  const uint64_t map_bytes = (4 * store.chunk_count + 4095) / 4096 * 4096;
  void* raw = nullptr;
  if (posix_memalign(&raw, 4096, C) != 0) return;
  std::unique_ptr<void, decltype(&free)> buffer(raw, free);
  for (auto _ : state) {
    const int fd = ::open(store.path.c_str(), O_RDONLY | O_DIRECT);
    if (fd < 0) {
      state.SkipWithError("open");
      break;
    }
    ssize_t got = ::pread(fd, buffer.get(), 4096, 0);
    for (uint64_t at = 0; at < map_bytes; at += C) {
      got += ::pread(fd, buffer.get(), std::min<uint64_t>(C, map_bytes - at), 4096 + at);
    }
    for (const uint64_t k : store.index_chunks) got += ::pread(fd, buffer.get(), C, 4096 + k * C);
    ::close(fd);
    benchmark::DoNotOptimize(got);
  }
  state.SetComplexityN(state.range(0));
}

// 16384 chunks of 256 KiB: 4 GiB; then 8 and 16 GiB.
BENCHMARK(BM_Chunkscope)->RangeMultiplier(2)->Range(16384, 65536)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
BENCHMARK(BM_PlainReads)->RangeMultiplier(2)->Range(16384, 65536)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
