/*
 * Turns termination signals into a normal end of the Qt event loop. The handler writes one byte to
 * a pipe, the pipe keeps it, and a socket notifier on the read end drains it and quits. The two
 * classes share only the pipe, so the TerminationSignals object must outlive the QuitOnSignal.
 */
#include "monitor/quit_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace monitor {

namespace {

// The write end for the handler, which can reach nothing else; -1 while no handler is set.
std::atomic<int> signalwritefd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void WriteSignalByte(int) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const int fd = signalwritefd.load(std::memory_order_relaxed);
  // Non-blocking: with the pipe full, the bytes already there do the work.
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, "", 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  // Published before any handler is installed, so that the first signal already finds the pipe.
  signalwritefd.store(fds_[1]);
  struct sigaction action = {};
  action.sa_handler = WriteSignalByte;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current = {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
  }
}

TerminationSignals::~TerminationSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  signalwritefd.store(-1);
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

QuitOnSignal::QuitOnSignal(const TerminationSignals& source) {
  const int fd = source.ReadFd();
  if (fd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd] {
    char bytes[64];
    // Empties the pipe, as leftover bytes would fire the notifier again; the non-blocking read
    // ends the loop with -1.
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
}

QuitOnSignal::~QuitOnSignal() = default;

}  // namespace monitor
