#include "monitor/quit_on_signal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <string>

#include "qt_application.h"
#include "scoped_disposition.h"

namespace {

using testsupport::Disposition;
using testsupport::ScopedDisposition;

void TestTerminateHandler(int) {}

// Bytes waiting in the pipe (it is non-blocking).
int PendingSignalBytes(const monitor::TerminationSignals& termination) {
  char bytes[16];
  const ssize_t count = ::read(termination.ReadFd(), bytes, sizeof bytes);
  return count < 0 ? 0 : static_cast<int>(count);
}

// raise() runs the handler before it returns, so what a signal did is there at once.
TEST(TerminationSignalsTest, KeepsSignalsAndRestoresWhatWasThereBefore) {
  ScopedDisposition terminate(SIGTERM, TestTerminateHandler);
  ScopedDisposition interrupt(SIGINT, SIG_DFL);
  ScopedDisposition hangup(SIGHUP, SIG_IGN);
  {
    monitor::TerminationSignals termination;
    ASSERT_GE(termination.ReadFd(), 0);
    EXPECT_EQ(PendingSignalBytes(termination), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(PendingSignalBytes(termination), 2);
    // Ignored at start (nohup): stays ignored.
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(PendingSignalBytes(termination), 0);
  }
  EXPECT_EQ(Disposition(SIGTERM), TestTerminateHandler);
  EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
}

class QuitOnSignalTest : public ::testing::TestWithParam<int> {};

// A signal that comes before the event loop runs (during start-up) waits for it; the loop then
// ends with 0, as on "Exit".
TEST_P(QuitOnSignalTest, ASignalBeforeTheLoopEndsItOnceItRuns) {
  QCoreApplication& app = testsupport::App();
  ScopedDisposition inherited(GetParam(), SIG_DFL);
  monitor::TerminationSignals termination;
  ASSERT_EQ(::raise(GetParam()), 0);
  monitor::QuitOnSignal quit(termination);
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  bound.start(30000);
  EXPECT_EQ(app.exec(), 0);
  // The byte was taken: it cannot end a later loop.
  EXPECT_EQ(PendingSignalBytes(termination), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitOnSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
