/*
 * Lets tests run GUI code on one thread: waiting pumps the event loop, and a modal box is answered
 * by a call queued before it opens.
 */
#include "qt_application.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace testsupport {

QApplication& App() {
  // QApplication refers to argc and argv for its whole life, so they are static.
  static int argc = 1;
  static char name[] = "monitor_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// `done` runs repeatedly, and once more after the loop, so it must tolerate extra calls.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

void CatchWarning(QString& title, QString& text) {
  QMetaObject::invokeMethod(
      &App(),
      [&] {
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        // Clicking closes the box and unblocks its opener, so the strings are read first.
        box->defaultButton()->click();
      },
      Qt::QueuedConnection);
}

}  // namespace testsupport
