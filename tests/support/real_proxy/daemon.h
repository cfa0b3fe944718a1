#pragma once
// Runs a real proxy daemon for a test: a private temp folder, a child process with its
// output in a log file there, bounded waits for readiness and for exit.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace real_proxy {

// A private folder under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A loopback TCP port that was free a moment ago (bind to port 0, close). Another process
// may take it before the daemon binds, so daemon starts retry on a new port.
uint16_t PickFreePort();

// True when something accepts TCP connections on 127.0.0.1:port.
bool Accepts(uint16_t port);

class Daemon {
 public:
  Daemon() = default;
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Starts argv[0] (a full path) with stdout and stderr appended to `log`.
  bool Start(const std::vector<std::string>& argv, const std::filesystem::path& log);
  bool Running();
  // SIGTERM, a bounded wait, then SIGKILL.
  void Stop();

 private:
  pid_t pid_ = -1;
};

// Polls `ready` until it is true, the daemon exits or `timeout` passes.
template <typename Ready>
bool WaitReady(Daemon& daemon, Ready ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    if (!daemon.Running()) return false;
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

std::string ReadFile(const std::filesystem::path& path);

}  // namespace real_proxy
