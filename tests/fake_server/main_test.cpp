// The fake_quarvex_server program, started as a process.

#include "fake_server/raw_client.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace quarvex::test {
namespace {

// Owns one child process and the read end of a pipe on its standard output. After Wait has
// collected the child, the destructor only closes the pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), FAKE_QUARVEX_SERVER_PROGRAM);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or reads would never see end of file after the
    // child exits.
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("posix_spawn");
  }

  ~Program() {
    // Skipped once Wait has run: kill with -1 would signal every process it has permission to.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // The first line of its standard output, waiting at most 10 s.
  std::string Line() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      // Polling in steps of 100 ms lets the loop recheck its deadline. End of file also ends the
      // line, leaving it empty if nothing was printed.
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  // Exit status after SIGTERM.
  int Stop() {
    kill(pid_, SIGTERM);
    return Wait();
  }

  // Returns the raw waitpid status, to be decoded with WIFEXITED and WEXITSTATUS.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(FakeQuarvexServerProgram, HandshakesAndStopsOnSigterm) {
  // Port 0 lets the system pick a free port, which the program's first line then reports.
  Program program({"--port", "0"});
  const std::string line = program.Line();
  const std::string prefix = "listening on 127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));

  RawClient client(port);
  client.Handshake();
  EXPECT_EQ(client.ReadUntil("\r\n\r\n"), "HTTP/1.1 200 OK\r\n\r\n");

  const int status = program.Stop();
  // Dying from an unhandled SIGTERM would fail here: the program has to catch the signal and exit
  // by itself.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FakeQuarvexServerProgram, RefusesBadArguments) {
  // Not a number, above 65535, value missing, and a number without its option.
  const std::vector<std::vector<std::string>> cases = {{"--port", "x"}, {"--port", "70000"}, {"--port"}, {"9854"}};
  for (const auto& args : cases) {
    Program program(args);
    EXPECT_EQ(program.Line(), "");  // ends without listening
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << args.back();
  }
}

}  // namespace
}  // namespace quarvex::test
