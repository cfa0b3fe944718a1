// Frames written per second (and MB/s) by a track into a store on the local disk, and cursor
// reads per second, each beside a plain sequential O_DIRECT write or read of the same bytes.
// The ratios are the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/track.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace {

constexpr uint64_t C = uint64_t{64} << 20;
constexpr uint64_t kChunks = 8;
constexpr uint64_t kFrameSize = 16384;
constexpr uint64_t kFramesPerChunk = C / (kFrameSize + 64) - 2;
constexpr uint32_t kTrack = 1;

struct Store {
  test_support::TempDir dir;
  std::unique_ptr<librecorder::File> file;
  std::unique_ptr<librecorder::Track> track;
  uint64_t time = 0;

  explicit Store(uint64_t count_limit) {
    store_builder::StoreBuilder b(C, kChunks, 1);
    b.SetMapEntry(1, 0, store_builder::kIndex);
    b.WriteTo(dir / "store");
    file = std::make_unique<librecorder::File>(0);
    track = std::make_unique<librecorder::Track>();
    if (file->Init(dir / "store", 0, C, 1).code != 0 ||
        track->Init(kTrack, false, count_limit, 0, utility::PrivateKey(), false, librecorder::AesKey{}, {file.get()},
                    nullptr, nullptr, nullptr) != 0) {
      std::abort();
    }
  }

  // One chunk full of frames, finished; the oldest chunks go once the count limit is reached.
  uint64_t WriteChunk(const std::vector<uint8_t>& payload) {
    std::lock_guard<utility::RecursiveMutex> lock(track->GetMutex());
    if (track->ApplyRetention(time) != 0) std::abort();
    if (track->StartChunk(file.get(), file->PopFreeChunk()) != 0) std::abort();
    uint64_t frames = 0;
    while (track->PrepareWrite(payload.size(), 0, 0, false)) {
      if (track->WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, time) != 0) std::abort();
      if (track->AppendIndex(time) != 0) std::abort();
      time += 40;
      ++frames;
    }
    if (track->FinishChunk(true) != 0) std::abort();
    return frames;
  }
};

struct AlignedBlock {
  explicit AlignedBlock(uint64_t size) {
    if (posix_memalign(&data, 4096, size) != 0) std::abort();
    std::memset(data, 0x5A, size);
  }
  ~AlignedBlock() { free(data); }
  void* data = nullptr;
};

void BM_TrackWrite(benchmark::State& state) {
  Store store(kChunks - 4);
  const std::vector<uint8_t> payload(kFrameSize, 0x5A);
  uint64_t frames = 0;
  for (auto _ : state) frames += store.WriteChunk(payload);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(frames * kFrameSize));
}

void BM_PlainDirectWrite(benchmark::State& state) {
  test_support::TempDir dir;
  const int fd = ::open((dir / "plain").c_str(), O_CREAT | O_RDWR | O_DIRECT | O_DSYNC, 0600);
  if (fd < 0) return state.SkipWithError("open");
  AlignedBlock block(C);
  uint64_t at = 0;
  for (auto _ : state) {
    if (::pwrite(fd, block.data, C, static_cast<off_t>(at)) != static_cast<ssize_t>(C)) state.SkipWithError("write");
    at = (at + C) % (kChunks * C);
  }
  ::close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFramesPerChunk));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramesPerChunk * kFrameSize));
}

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

void BM_PlainDirectRead(benchmark::State& state) {
  test_support::TempDir dir;
  const int fd = ::open((dir / "plain").c_str(), O_CREAT | O_RDWR | O_DIRECT, 0600);
  if (fd < 0) return state.SkipWithError("open");
  AlignedBlock block(C);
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

BENCHMARK(BM_TrackWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDirectWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CursorRead)->UseRealTime();
BENCHMARK(BM_PlainDirectRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
