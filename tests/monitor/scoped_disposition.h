#pragma once

#include <signal.h>

namespace testsupport {

// Sets a signal's disposition while it lives and restores the one before. A program started
// meanwhile inherits it, whatever the test runner had (one started in the background by a
// script ignores SIGINT).
class ScopedDisposition {
 public:
  ScopedDisposition(int signal, sighandler_t handler) : signal_(signal) {
    struct sigaction action = {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_, &action, &previous_);
  }
  ~ScopedDisposition() { ::sigaction(signal_, &previous_, nullptr); }
  ScopedDisposition(const ScopedDisposition&) = delete;
  ScopedDisposition& operator=(const ScopedDisposition&) = delete;

 private:
  int signal_;
  struct sigaction previous_ = {};
};

// The handler now set for `signal`.
inline sighandler_t Disposition(int signal) {
  struct sigaction current = {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

}  // namespace testsupport
