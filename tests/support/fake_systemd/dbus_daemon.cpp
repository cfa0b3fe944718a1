/*
 * Starts a dbus-daemon on a socket in a fresh temporary folder and learns its address from the
 * line it prints to a pipe. The constructor returns only once that line is complete, so clients
 * can connect straight away. The destructor stops the process before it removes the folder. A
 * separate scope object swaps the environment variable that leads system bus clients to such an
 * address.
 */
#include "support/fake_systemd/dbus_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace fake_systemd {

namespace {

constexpr int kStartTimeoutMs = 20000;

// An empty TMPDIR counts as unset. mkdtemp writes the final name over the X characters in the
// string's own buffer.
std::string MakeFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fakebus.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The policy lets every connection own any name and send to any destination, so a test can claim a
// system service's name here.
void WriteConfig(const std::string& file, const std::string& folder) {
  std::ofstream out(file);
  out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" << folder << "/bus</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  if (!out) throw std::runtime_error("cannot write the bus configuration");
}

}  // namespace

DbusDaemon::DbusDaemon() : folder_(MakeFolder()) {
  std::string config = folder_ + "/bus.conf";
  WriteConfig(config, folder_);
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the child; the copy that dup2 puts on descriptor 1 does
  // not carry the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::string config_arg = "--config-file=" + config;
  // With --nofork the spawned process is the daemon itself, so pid_ is the one to signal and wait
  // for.
  char* argv[] = {const_cast<char*>("dbus-daemon"), config_arg.data(),
                  const_cast<char*>("--print-address=1"), const_cast<char*>("--nofork"), nullptr};
  int r = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our write end closed, a daemon that exits early gives end of stream below instead of
  // using up the whole timeout.
  close(pipe_fds[1]);
  if (r != 0) {
    close(pipe_fds[0]);
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("cannot run dbus-daemon (package dbus-daemon)");
  }
  // The daemon prints its address once it listens.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  char chunk[256];
  // The address may come in several pieces; only the newline shows that it is whole.
  while (address_.empty() || address_.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    address_.append(chunk, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (address_.empty() || address_.back() != '\n') {
    // The destructor does not run when a constructor throws, so the process and folder are cleaned
    // up here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("dbus-daemon did not report its address");
  }
  address_.pop_back();
}

DbusDaemon::~DbusDaemon() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

ScopedSystemBus::ScopedSystemBus(const std::string& address) {
  // Copied before setenv replaces it. The flag keeps a variable that was set but empty apart from
  // one that was not set.
  if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); old != nullptr) {
    had_value_ = true;
    old_value_ = old;
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
}

ScopedSystemBus::~ScopedSystemBus() {
  if (had_value_) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", old_value_.c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

}  // namespace fake_systemd
