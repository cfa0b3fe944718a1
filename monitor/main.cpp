// The tray program: one instance per machine, no window of its own; everything it shows hangs
// off the tray icon of the main window.

#include <cstdlib>
#include <ctime>

#include <QtWidgets/QApplication>

#include "monitor/brand.h"
#include "monitor/main_window.h"
#include "monitor/quit_on_signal.h"
#include "monitor/single_instance_guard.h"

namespace {

const QString kApplicationName = QStringLiteral("Monitor");
const QString kOrganisationName = QStringLiteral("QuarvexSecurity");

}  // namespace

int main(int argc, char** argv) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Before the guard: from its first System V object on, a termination signal ends the program
  // through the clean-up below, never on the spot.
  monitor::TerminationSignals termination;
  monitor::SingleInstanceGuard guard(QStringLiteral("Quarvex Server Monitor"));
  if (!guard.TryClaim()) return 1;
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
  int result = 0;
  {
    QApplication app(argc, argv);
    // Only "Exit" (or a termination signal) ends the program. Qt 5 quits when the last window
    // closes whatever the quit lock says, so that is turned off as well: closing the log window
    // keeps the tray running.
    QCoreApplication::setQuitLockEnabled(false);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(kOrganisationName);
    QCoreApplication::setApplicationName(kApplicationName);
    monitor::InitResources();
    monitor::CreateMainWindow();
    {
      // Only while the loop runs: a quit before it starts would be lost, the signal is not.
      monitor::QuitOnSignal quit(termination);
      result = app.exec();
    }
    monitor::DestroyMainWindow();
  }
  return result;
}
