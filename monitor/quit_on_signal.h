#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop session ending, `timeout`, Ctrl-C) end the program the
// way the tray menu's "Exit" does, so that the window is deleted, the connection closed and
// the single-instance guard released: killed on the spot, the process would leave the guard's
// System V semaphores, segment and key files behind. A handler may do almost nothing safely,
// so it only writes a byte into a pipe; the event loop reads the pipe and quits.

#include <signal.h>

#include <memory>

class QSocketNotifier;

namespace monitor {

// The handlers and their pipe. From construction on, a signal waits in the pipe until a
// QuitOnSignal takes it. A signal that was ignored when the program started (nohup, a job
// started in the background by a script) stays ignored. One at a time.
class TerminationSignals {
 public:
  TerminationSignals();
  // Restores the previous handlers, then closes the pipe.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The pipe's read end; -1 when the pipe could not be made (the signals then keep their
  // default action).
  int ReadFd() const { return fds_[0]; }

 private:
  static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

  int fds_[2] = {-1, -1};
  struct sigaction previous_[3] = {};  // by the index in kSignals
  bool installed_[3] = {};
};

// While it lives (inside the application object's lifetime), a signal kept by `source`, also
// one that came earlier, ends the event loop as "Exit" does (QCoreApplication::quit).
class QuitOnSignal {
 public:
  explicit QuitOnSignal(const TerminationSignals& source);
  ~QuitOnSignal();
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace monitor
