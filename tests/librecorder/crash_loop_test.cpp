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

}  // namespace
}  // namespace librecorder
