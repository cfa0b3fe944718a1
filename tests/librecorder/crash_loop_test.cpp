// A writer process killed with SIGKILL at random points, again and again, on a store on disk:
// after every kill the store opens and every frame the writer had committed (a flush or a
// finished chunk that returned 0) reads back, with nothing missing between the first frame
// left by retention and the newest. The writer flushes every 16 frames and applies age
// retention in the middle of chunks. QUARVEX_CRASH_ROUNDS sets the number of rounds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "librecorder/file.h"
#include "librecorder/memory_store.h"
#include "librecorder/result_codes.h"
#include "librecorder/track.h"
#include "support/store_builder/store_builder.h"
#include "support/temp_dir/temp_dir.h"

namespace librecorder {
namespace {

constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x5151;
constexpr uint32_t kTrack = 3;
constexpr uint64_t kStep = 40;
constexpr uint64_t kAgeLimit = 300 * kStep;  // about two and a half chunks of frames

std::vector<uint8_t> Payload(uint64_t t) {
  std::vector<uint8_t> bytes(1500 + t % 700);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(t * 7 + i);
  return bytes;
}

// What the writer tells the test: a frame written, or everything up to a time committed.
struct Message {
  char kind;  // 'f' or 'c'
  uint64_t time;
};

void Send(int out, char kind, uint64_t time) {
  uint8_t bytes[9] = {static_cast<uint8_t>(kind)};
  std::memcpy(bytes + 1, &time, 8);
  if (::write(out, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) ::_exit(20);
}

[[noreturn]] void RunWriter(const std::filesystem::path& path, int out) {
  File file(0);
  if (file.Init(path, 0, C, kId).code != 0) ::_exit(10);
  Track track;
  if (track.Init(kTrack, true, 0, kAgeLimit, utility::PrivateKey(), false, AesKey{}, {&file}, nullptr, nullptr,
                 nullptr) != 0) {
    ::_exit(11);
  }
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  const PositionResult last = track.GetLastFrame();
  if (last.code != 0) ::_exit(12);
  uint64_t t = last.position.IsSet() ? last.position.time + kStep : kStep;
  for (uint64_t n = 1;; ++n, t += kStep) {
    const std::vector<uint8_t> payload = Payload(t);
    if (!track.PrepareWrite(payload.size(), 0, 0, false)) {
      const bool writing = track.GetChunkCount() > 0 && track.GetLastFrameTime() == t - kStep;
      if (track.FinishChunk(true) != 0) ::_exit(13);
      if (writing) Send(out, 'c', t - kStep);
      if (track.ApplyRetention(t) != 0) ::_exit(14);
      const uint64_t chunk = file.PopFreeChunk();
      if (chunk == 0 || track.StartChunk(&file, chunk) != 0) ::_exit(15);
      if (!track.PrepareWrite(payload.size(), 0, 0, false)) ::_exit(16);
    }
    if (track.WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, t) != 0) ::_exit(17);
    if (track.AppendIndex(t) != 0) ::_exit(18);
    Send(out, 'f', t);
    if (n % 16 == 0) {
      if (track.FlushIndexPages(t) != 0) ::_exit(19);
      Send(out, 'c', t);
    }
    if (n % 50 == 25 && track.ApplyRetention(t) != 0) ::_exit(21);
  }
}

bool Receive(int in, Message& message) {
  uint8_t bytes[9];
  size_t got = 0;
  while (got < sizeof bytes) {
    pollfd p{in, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;  // a writer that hangs fails the test
    const ssize_t n = ::read(in, bytes + got, sizeof bytes - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  message.kind = static_cast<char>(bytes[0]);
  std::memcpy(&message.time, bytes + 1, 8);
  return true;
}

// Reads the whole track; every frame must follow the one before by one step and carry its
// own payload, and the newest must reach the last commit.
void Verify(const std::filesystem::path& path, uint64_t committed, uint64_t round) {
  SCOPED_TRACE(testing::Message() << "round " << round << ", committed up to " << committed);
  File file(0);
  ASSERT_EQ(file.Init(path, 0, C, kId).code, 0);
  Track track;
  ASSERT_EQ(track.Init(kTrack, true, 0, 0, utility::PrivateKey(), false, AesKey{}, {&file}, nullptr, nullptr, nullptr), 0);
  if (committed == 0) return;
  const ChunkPosition start = track.GetStart();
  ASSERT_TRUE(start.IsSet());
  const CursorResult opened = track.OpenCursor(start.time);
  ASSERT_EQ(opened.code, 0);
  std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
  uint64_t previous = 0;
  for (uint64_t i = 0;; ++i) {
    const FrameResult r = track.ReadFrame(opened.cursor, i);
    ASSERT_EQ(r.code, 0) << "frame " << i;
    if (r.view.size < 0) break;
    if (previous != 0) {
      ASSERT_EQ(r.view.time, previous + kStep) << "a frame is missing after " << previous;
    }
    ASSERT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Payload(r.view.time));
    ASSERT_TRUE(r.view.VerifyCrc());
    previous = r.view.time;
  }
  EXPECT_GE(previous, committed) << "committed frames lost";
  track.CloseCursor(opened.cursor);
}

TEST(TrackCrashLoop, NoCommittedFrameIsLostWhereverTheWriterIsKilled) {
  // A SIGKILL ends the process, not the machine: what reached the kernel stays. A folder in
  // memory shows the same and spares the test the disk's sync times.
  std::error_code ec;
  const bool shm = std::filesystem::is_directory("/dev/shm", ec);
  test_support::TempDir dir(shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
  const std::filesystem::path path = dir / "store";
  {
    store_builder::StoreBuilder b(C, 40, kId);
    b.SetMapEntry(1, 0, store_builder::kIndex);
    b.WriteTo(path);
  }
  const char* rounds_text = std::getenv("QUARVEX_CRASH_ROUNDS");
  const uint64_t rounds = rounds_text != nullptr ? std::strtoull(rounds_text, nullptr, 10) : 30;
  const unsigned seed = 20261217;
  std::mt19937 random(seed);
  // Up to about four chunks of frames per round: kills land in flushes, in finishing
  // chunks, in retention and in plain frame writes.
  std::uniform_int_distribution<int> messages(1, 700);
  uint64_t committed = 0;
  for (uint64_t round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      RunWriter(path, fds[1]);
    }
    ::close(fds[1]);
    const int wanted = messages(random);
    Message m{};
    bool alive = true;
    for (int got = 0; got < wanted && (alive = Receive(fds[0], m)); ++got) {
      if (m.kind == 'c') committed = std::max(committed, m.time);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status) << " in round "
                                     << round << " (seed " << seed << ")";
    ASSERT_TRUE(alive || WIFSIGNALED(status));
    Verify(path, committed, round);
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

// A first recording into a store that has only its index chunk, cut after each of its writes in
// turn, as a kill leaves it (the writes after the cut never reach the file): the store opens as
// a recorder opens it, with 0, every frame committed before the cut reads back, and a recorder
// that goes on recording loses none of them.
TEST(TrackCrashLoop, EveryKillPointOfAFirstRecordingLosesNothing) {
  using Op = platform::MemoryFileData::Op;
  constexpr uint64_t kFrames = 208;  // a chunk and a half, 13 flushes
  store_builder::StoreBuilder empty(C, 16, kId);
  empty.SetMapEntry(1, 0, store_builder::kIndex);
  platform::MemoryFileSystem fs;
  const auto data = librecorder_test::PutStore(fs, "/s/store", empty);
  const std::vector<uint8_t> fresh = data->ToBytes();
  // RunWriter's recording, stopped by its first failure: the time up to which it committed.
  const auto record = [&](uint64_t from, uint64_t frames) {
    uint64_t committed = 0;
    File file(0, fs);
    if (file.Init("/s/store", 0, C, kId).code != 0) return committed;
    Track track;
    if (track.Init(kTrack, true, 0, 0, utility::PrivateKey(), false, AesKey{}, {&file}, nullptr, nullptr, nullptr) != 0) {
      return committed;
    }
    std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
    uint64_t t = from;
    for (uint64_t n = 1; n <= frames; ++n, t += kStep) {
      const std::vector<uint8_t> payload = Payload(t);
      if (!track.PrepareWrite(payload.size(), 0, 0, false)) {
        const bool writing = track.GetChunkCount() > 0;
        if (track.FinishChunk(true) != 0) return committed;
        if (writing) committed = t - kStep;
        const uint64_t chunk = file.PopFreeChunk();
        if (chunk == 0 || track.StartChunk(&file, chunk) != 0 || !track.PrepareWrite(payload.size(), 0, 0, false)) {
          return committed;
        }
      }
      if (track.WriteFrame(false, {{{payload.data(), payload.size()}, {}, {}}}, t) != 0) return committed;
      if (track.AppendIndex(t) != 0) return committed;
      if (n % 16 == 0) {
        if (track.FlushIndexPages(t) != 0) return committed;
        committed = t;
      }
    }
    return committed;
  };
  // Every frame from kStep on, one step apart, with its payload and CRC: the newest one's time.
  const auto read = [&]() -> uint64_t {
    File file(0, fs);
    EXPECT_EQ(file.Init("/s/store", 0, 0, 0).code, kInitIdentifierMismatch);
    EXPECT_EQ(file.Init("/s/store", 0, file.GetChunkSize(), file.GetIdentifier()).code, 0);
    Track track;
    EXPECT_EQ(track.Init(kTrack, true, 0, 0, utility::PrivateKey(), false, AesKey{}, {&file}, nullptr, nullptr, nullptr), 0);
    const CursorResult opened = track.OpenCursor(track.GetStart().time);
    if (opened.code != 0) return 0;
    std::lock_guard<utility::RecursiveMutex> lock(track.GetMutex());
    uint64_t previous = 0;
    for (uint64_t i = 0;; ++i) {
      const FrameResult r = track.ReadFrame(opened.cursor, i);
      EXPECT_EQ(r.code, 0) << "frame " << i;
      if (r.code != 0 || r.view.size < 0) break;
      EXPECT_EQ(r.view.time, previous + kStep) << "a frame is missing after " << previous;
      EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Payload(r.view.time));
      EXPECT_TRUE(r.view.VerifyCrc());
      previous = r.view.time;
    }
    track.CloseCursor(opened.cursor);
    return previous;
  };
  uint64_t writes = 0;
  data->fault = [&](Op op, uint64_t, uint64_t) { return op == Op::kWrite && ++writes > UINT64_MAX / 2; };
  ASSERT_EQ(record(kStep, kFrames), kFrames * kStep) << "the whole recording, uncut";
  const uint64_t total = writes;
  for (uint64_t cut = 0; cut <= total; ++cut) {
    SCOPED_TRACE("cut after write " + std::to_string(cut) + " of " + std::to_string(total));
    data->Assign(fresh);
    uint64_t seen = 0;
    data->fault = [&](Op op, uint64_t, uint64_t) { return op == Op::kWrite && ++seen > cut; };
    const uint64_t committed = record(kStep, kFrames);
    data->fault = nullptr;
    const uint64_t newest = read();
    EXPECT_GE(newest, committed) << "committed frames lost";
    // A recorder goes on from the newest frame it finds.
    const uint64_t from = newest + kStep;
    ASSERT_EQ(record(from, 48), from + 47 * kStep);
    EXPECT_EQ(read(), from + 47 * kStep);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace librecorder
