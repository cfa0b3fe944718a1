#include "qt_application.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

namespace testsupport {

QApplication& App() {
  static int argc = 1;
  static char name[] = "monitor_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

}  // namespace testsupport
