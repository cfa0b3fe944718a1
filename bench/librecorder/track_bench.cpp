// Chunks written per second by a track into a store on the local disk, beside plain
// O_DIRECT|O_DSYNC writes of the same pages; cursor reads beside plain O_DIRECT reads of the
// same number of chunks, one read a chunk. The ratios, printed at the end from the medians, are
// the figures.
//
// Writing is measured in its steady state: each repetition opens one store and writes the
// chunks the count limit keeps before the clock starts (the writer's chunk buffer then exists,
// as it does in a recorder after its first chunk), then every timed iteration is one chunk
// with its retention. The plain writer issues the writes that chunk needs, of the same sizes,
// to a store file of the same kind on the same file system, from memory of the same kind: the
// oldest chunk's index page and map page, the chunk in one write, its map page, its index page.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "librecorder/file.h"
#include "librecorder/track.h"
#include "platform/memory_advice.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

constexpr uint64_t C = uint64_t{64} << 20;
constexpr uint64_t kPage = 4096;
constexpr uint64_t kStoreChunks = 10;  // the map in chunk 0, the index in chunk 1, 8 data chunks
constexpr uint64_t kIndexChunk = 1;
constexpr uint64_t kCountLimit = 4;
constexpr uint64_t kTimedChunks = 8;
constexpr uint64_t kFrameSize = 16384;
constexpr uint64_t kFramesPerChunk = C / (kFrameSize + 64) - 2;
constexpr uint32_t kTrack = 1;

uint64_t ChunkOffset(uint64_t chunk) { return kPage + chunk * C; }

// A set-up step that fails ends the run, saying which step (the store needs about 640 MiB in the
// temporary folder).
void Check(bool ok, const char* step) {
  if (ok) return;
  std::fprintf(stderr, "bench_track: %s failed (%s)\n", step, std::strerror(errno));
  std::abort();
}

// A store file with every block written once, as in a store recorded into for a while: no
// timed write pays for the first write into a hole or an unwritten extent.
void MakeStoreFile(const std::filesystem::path& path) {
  store_builder::StoreBuilder b(C, kStoreChunks, 1);
  b.SetMapEntry(kIndexChunk, 0, store_builder::kIndex);
  b.WriteTo(path);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  Check(fd >= 0, "opening the store file");
  const uint64_t size = kPage + kStoreChunks * C;
  std::vector<uint8_t> block(C);
  for (uint64_t at = 0; at < size;) {
    const uint64_t n = std::min(C, size - at);
    Check(::pread(fd, block.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n) &&
              ::pwrite(fd, block.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n),
          "writing every block of the store file");
    at += n;
  }
  Check(::fdatasync(fd) == 0, "syncing the store file");
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

struct Store {
  test_support::TempDir dir;
  std::unique_ptr<librecorder::File> file;
  std::unique_ptr<librecorder::Track> track;
  uint64_t time = 0;

  explicit Store(uint64_t count_limit) {
    MakeStoreFile(dir / "store");
    file = std::make_unique<librecorder::File>(0);
    track = std::make_unique<librecorder::Track>();
    Check(file->Init(dir / "store", 0, C, 1).code == 0, "opening the store");
    Check(track->Init(kTrack, false, count_limit, 0, utility::PrivateKey(), false, librecorder::AesKey{},
                      {file.get()}, nullptr, nullptr, nullptr) == 0,
          "opening the track");
  }

  // One chunk full of frames, finished; the oldest chunks go once the count limit is reached.
  uint64_t WriteChunk(const std::vector<uint8_t>& payload) {
    std::lock_guard<utility::RecursiveMutex> lock(track->GetMutex());
    Check(track->ApplyRetention(time) == 0, "retention");
    const uint64_t chunk = file->PopFreeChunk();
    Check(chunk != 0 && track->StartChunk(file.get(), chunk) == 0, "starting a chunk");
    uint64_t frames = 0;
    while (track->PrepareWrite(payload.size(), 0, 0, false)) {
      Check(track->WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, time) == 0, "writing a frame");
      Check(track->AppendIndex(time) == 0, "indexing a frame");
      time += 40;
      ++frames;
    }
    Check(track->FinishChunk(true) == 0, "finishing a chunk");
    return frames;
  }
};

struct AlignedBlock {
  explicit AlignedBlock(uint64_t size, bool large_pages = false) {
    Check(posix_memalign(&data, 4096, size) == 0, "allocating a block");
    if (large_pages) platform::AdviseWholeUse(data, size);
    std::memset(data, 0x5A, size);
  }
  ~AlignedBlock() { free(data); }
  void* data = nullptr;
};

uint64_t PageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<uint64_t>(usage.ru_minflt + usage.ru_majflt);
}

void SetFaultsPerChunk(benchmark::State& state, uint64_t faults) {
  state.counters["faults/chunk"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_TrackWrite(benchmark::State& state) {
  Store store(kCountLimit);
  const std::vector<uint8_t> payload(kFrameSize, 0x5A);
  for (uint64_t c = 1; c < kCountLimit; ++c) store.WriteChunk(payload);
  uint64_t frames = 0;
  const uint64_t faults = PageFaults();
  for (auto _ : state) frames += store.WriteChunk(payload);
  SetFaultsPerChunk(state, PageFaults() - faults);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * C));
}

// A track's first chunk, whose writer buffer is new: what a recorder pays once per track.
void BM_TrackFirstChunk(benchmark::State& state) {
  const std::vector<uint8_t> payload(kFrameSize, 0x5A);
  uint64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>(kCountLimit);
    const uint64_t before = PageFaults();
    state.ResumeTiming();
    store->WriteChunk(payload);
    state.PauseTiming();
    faults += PageFaults() - before;
    store.reset();
    state.ResumeTiming();
  }
  SetFaultsPerChunk(state, faults);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * C));
}

// `large_pages`: the block is memory of the kind the track's writer buffer is (advised for
// whole use), so that the ratio shows the track's own cost; without, what a plain writer
// with an ordinary allocation gets (one request then carries fewer bytes).
void PlainDirectWrite(benchmark::State& state, bool large_pages) {
  test_support::TempDir dir;
  MakeStoreFile(dir / "plain");
  const int fd = ::open((dir / "plain").c_str(), O_RDWR | O_DIRECT | O_DSYNC | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("open");
  AlignedBlock block(C, large_pages);
  AlignedBlock page(kPage);
  const auto write = [&](const void* data, uint64_t size, uint64_t at) {
    if (::pwrite(fd, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) state.SkipWithError("write");
  };
  const uint64_t index_page = ChunkOffset(kIndexChunk);
  uint64_t chunk = kIndexChunk + 1;
  for (uint64_t c = 1; c < kCountLimit; ++c) {
    write(block.data, C, ChunkOffset(chunk++));
    write(page.data, kPage, kPage);
    write(page.data, kPage, index_page);
  }
  const uint64_t faults = PageFaults();
  for (auto _ : state) {
    write(page.data, kPage, index_page);
    write(page.data, kPage, kPage);
    write(block.data, C, ChunkOffset(chunk));
    write(page.data, kPage, kPage);
    write(page.data, kPage, index_page);
    chunk = chunk + 1 == kStoreChunks ? kIndexChunk + 1 : chunk + 1;
  }
  SetFaultsPerChunk(state, PageFaults() - faults);
  ::close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFramesPerChunk));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * C));
}

void BM_PlainDirectWrite(benchmark::State& state) { PlainDirectWrite(state, true); }
void BM_PlainDirectWriteSmallPages(benchmark::State& state) { PlainDirectWrite(state, false); }

void BM_CursorRead(benchmark::State& state) {
  Store store(0);
  const std::vector<uint8_t> payload(kFrameSize, 0x5A);
  uint64_t total = 0;
  for (uint64_t c = 0; c < 8; ++c) total += store.WriteChunk(payload);
  const librecorder::CursorResult opened = store.track->OpenCursor(0);
  if (opened.code != 0) return state.SkipWithError("cursor");
  std::lock_guard<utility::RecursiveMutex> lock(store.track->GetMutex());
  uint64_t n = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const librecorder::FrameResult r = store.track->ReadFrame(opened.cursor, n);
    if (r.code != 0 || r.view.size < 0) state.SkipWithError("read");
    benchmark::DoNotOptimize(r.view.data);
    n = (n + 1) % total;
    ++frames;
  }
  store.track->CloseCursor(opened.cursor);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(frames * kFrameSize));
}

// `large_pages`: into memory of the kind a cursor's reader buffer is (advised for whole use);
// without, what a plain reader with an ordinary allocation gets.
void PlainDirectRead(benchmark::State& state, bool large_pages) {
  test_support::TempDir dir;
  const int fd = ::open((dir / "plain").c_str(), O_CREAT | O_RDWR | O_DIRECT, 0600);
  if (fd < 0) return state.SkipWithError("open");
  AlignedBlock block(C, large_pages);
  for (uint64_t c = 0; c < 8; ++c) {
    if (::pwrite(fd, block.data, C, static_cast<off_t>(c * C)) != static_cast<ssize_t>(C)) return state.SkipWithError("write");
  }
  uint64_t at = 0;
  for (auto _ : state) {
    if (::pread(fd, block.data, C, static_cast<off_t>(at)) != static_cast<ssize_t>(C)) state.SkipWithError("read");
    at = (at + C) % (8 * C);
  }
  ::close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFramesPerChunk));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramesPerChunk * kFrameSize));
}

void BM_PlainDirectRead(benchmark::State& state) { PlainDirectRead(state, true); }
void BM_PlainDirectReadSmallPages(benchmark::State& state) { PlainDirectRead(state, false); }

BENCHMARK(BM_TrackWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedChunks);
BENCHMARK(BM_PlainDirectWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedChunks);
BENCHMARK(BM_PlainDirectWriteSmallPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kTimedChunks);
BENCHMARK(BM_TrackFirstChunk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Three runs each: the cursor figure is printed run by run.
BENCHMARK(BM_CursorRead)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PlainDirectRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PlainDirectReadSmallPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);


void PrintRatio(const quarvex_bench::MedianReporter& r, const char* what, const char* track, const char* plain, double plain_per_track) {
  const double t = r.Median(track);
  const double p = r.Median(plain);
  if (t <= 0 || p <= 0) return;
  std::printf("%s: %.2f of the plain speed (medians of %zu and %zu repetitions)\n", what, plain_per_track * p / t,
              r.Count(track), r.Count(plain));
}

// The ratio of each run (the cursor's n-th repetition against the plain reader's), then of the
// medians.
void PrintRuns(const quarvex_bench::MedianReporter& r, const char* what, const char* track, const char* plain,
               double plain_per_track) {
  const std::vector<double> t = r.Runs(track);
  const std::vector<double> p = r.Runs(plain);
  if (t.empty() || p.empty()) return;
  std::printf("%s, run by run:", what);
  for (size_t i = 0; i < std::min(t.size(), p.size()); ++i) std::printf(" %.2f", plain_per_track * p[i] / t[i]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::MedianReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  PrintRatio(reporter, "track writing, 64 MiB chunks", "BM_TrackWrite", "BM_PlainDirectWrite", 1.0);
  PrintRatio(reporter, "track writing, against plain writes from small pages", "BM_TrackWrite",
             "BM_PlainDirectWriteSmallPages", 1.0);
  PrintRatio(reporter, "a track's first chunk", "BM_TrackFirstChunk", "BM_PlainDirectWrite", 1.0);
  // The plain read moves one chunk per iteration, the cursor one frame (the reporter keeps
  // both in nanoseconds, whatever unit each prints in).
  PrintRatio(reporter, "cursor reading, frames per chunk", "BM_CursorRead", "BM_PlainDirectRead",
             1.0 / static_cast<double>(kFramesPerChunk));
  PrintRuns(reporter, "cursor reading, frames per chunk", "BM_CursorRead", "BM_PlainDirectRead",
            1.0 / static_cast<double>(kFramesPerChunk));
  PrintRatio(reporter, "cursor reading, against plain reads into small pages", "BM_CursorRead",
             "BM_PlainDirectReadSmallPages", 1.0 / static_cast<double>(kFramesPerChunk));
  return 0;
}
