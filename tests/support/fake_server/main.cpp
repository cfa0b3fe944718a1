// fake_quarvex_server: listens on 127.0.0.1 and answers the upgrade handshake, so that the
// monitor can be tried without the real server. It answers KeepAlive, answers Subscribe with
// a state whose server log holds a few lines, and pushes one more log line every second.
// Other frames are read and left unanswered.
//
//   fake_quarvex_server [--port N]     (default 9854; 0 lets the OS pick one)
//
// Prints "listening on 127.0.0.1:<port>" once ready, then a line per accepted connection and per
// answered Subscribe, and runs until SIGINT or SIGTERM; then it prints what it sent:
//   "stopped: <c> connections, <s> log lines in states, <p> pushed"

#include "support/fake_server/fake_server.h"
#include "support/log_bodies/log_bodies.h"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint16_t kDefaultPort = 9854;

using quarvex::test::LogLine;

uint64_t Now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// What a server says about itself: one line of each severity, then a line every second.
class ServerLog {
 public:
  ServerLog() {
    const char* texts[] = {"Trace: listening for connections", "Debug: configuration read",
                           "Server started",                    "Disk /data is 91% full",
                           "Camera 3 <front door> unreachable", "Recording store & index rebuilt"};
    const uint64_t start = Now();
    for (uint8_t severity = 0; severity < 6; ++severity) lines_.push_back({start + severity, severity, texts[severity]});
  }
  std::vector<LogLine> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  LogLine Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    LogLine line{Now(), static_cast<uint8_t>(count_ % 4 == 0 ? 3 : 2), "Heartbeat " + std::to_string(count_)};
    lines_.push_back(line);
    if (lines_.size() > 100) lines_.erase(lines_.begin());
    return line;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  unsigned count_ = 0;
};

int Usage() {
  std::fprintf(stderr, "usage: fake_quarvex_server [--port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = kDefaultPort;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      std::string_view value = argv[++i];
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size()) return Usage();
    } else {
      return Usage();
    }
  }

  // Block the stop signals before the server's thread starts, so that only sigwait sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{port, false});
    ServerLog log;
    server.Reply(quarvex::test::kKeepAliveMessage, quarvex::test::Bytes{});
    std::atomic<size_t> state_lines{0};
    server.Reply(quarvex::test::kSubscribeMessage, [&log, &state_lines](const quarvex::test::Frame& request, size_t) {
      const std::vector<LogLine> lines = log.Lines();
      state_lines += lines.size();
      std::printf("subscribe answered: a state with %zu log lines\n", lines.size());
      std::fflush(stdout);
      return quarvex::test::Answer{{quarvex::test::Frame{quarvex::test::kSubscribeMessage, request.sequence,
                                                         quarvex::test::BuildStateWithLog(lines)}}};
    });
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    size_t accepted = 0;
    size_t pushed = 0;
    const timespec second{1, 0};
    while (sigtimedwait(&stop, nullptr, &second) < 0) {
      const size_t connections = server.ConnectionCount();
      for (; accepted < connections; ++accepted) std::printf("connection %zu accepted\n", accepted + 1);
      std::fflush(stdout);
      bool open = false;
      if (connections > 0) {
        const quarvex::test::ConnectionRecord latest = server.Connection(connections - 1);
        open = latest.upgraded && !latest.peer_closed && !latest.closed;
      }
      // Without a connection the push does nothing; the line still shows in the next state.
      server.Send(quarvex::test::Frame{quarvex::test::kServerLogEvent, 0, quarvex::test::BuildLogEvent(log.Next())});
      if (open) ++pushed;
    }
    std::printf("stopped: %zu connections, %zu log lines in states, %zu pushed\n", server.ConnectionCount(),
                state_lines.load(), pushed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_quarvex_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
