// fake_quarvex_server: listens on 127.0.0.1 and answers the upgrade handshake, so that the
// monitor can be tried without the real server. Frames are read and left unanswered.
//
//   fake_quarvex_server [--port N]     (default 9854; 0 lets the OS pick one)
//
// Prints "listening on 127.0.0.1:<port>" once ready and runs until SIGINT or SIGTERM.

#include "support/fake_server/fake_server.h"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

namespace {

constexpr uint16_t kDefaultPort = 9854;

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
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_quarvex_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
