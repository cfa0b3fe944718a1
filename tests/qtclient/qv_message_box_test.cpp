/*
 * Checks modal message boxes and how they keep an io_context running while they are open. The
 * static calls block in a nested event loop, so each test queues an inspection first; it runs
 * inside that loop, examines the box and clicks a button. The click ends the blocking call and
 * decides its return value. Inspections that wait for the context spin Qt events further, which
 * lets the box's timer fire. The application object has to exist before any of this.
 */
#include "qtclient/qv_message_box.h"

#include <gtest/gtest.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>

namespace {

// Qt allows one application object per process, so an existing one is reused; it has to be a
// QApplication because widgets need it.
QApplication& App() {
  // QApplication keeps referring to argc and argv for its whole life, so they are static and not
  // locals.
  static int argc = 1;
  static char name[] = "qtclient_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QCoreApplication::instance() != nullptr
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
  return *app;
}

// Processes Qt events until the condition holds or ten seconds have passed. The condition is
// evaluated once more at the end, so one met by the last round of events still counts.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Runs `inspect` on the box once it is open; it closes the box.
void WhenOpen(const std::function<void(QMessageBox&)>& inspect) {
  // Must be called before the blocking box call: the queued call is delivered once the box's own
  // event loop runs. The function is captured by copy because the caller's temporary is gone by
  // then.
  QMetaObject::invokeMethod(
      &App(),
      [inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
          ADD_FAILURE() << "no box open";
          return;
        }
        inspect(*box);
      },
      Qt::QueuedConnection);
}

TEST(QvMessageBoxTest, WarningWithOkMakesOkTheDefault) {
  App();
  WhenOpen([](QMessageBox& box) {
    // The static call has to build the derived class, not a plain QMessageBox.
    EXPECT_STREQ(box.metaObject()->className(), "client::QvMessageBox");
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.windowTitle(), "Error");
    EXPECT_EQ(box.text(), "Something failed");
    ASSERT_NE(box.defaultButton(), nullptr);
    // No default was requested, yet the only button, Ok, has become it.
    EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Ok);
    box.defaultButton()->click();
  });
  EXPECT_EQ(client::QvMessageBox::Warning(nullptr, nullptr, "Error", "Something failed", QMessageBox::Ok,
                                          QMessageBox::NoButton),
            QMessageBox::Ok);
}

TEST(QvMessageBoxTest, RequestedDefaultAndButtonOrder) {
  App();
  WhenOpen([](QMessageBox& box) {
    EXPECT_EQ(box.icon(), QMessageBox::Question);
    EXPECT_EQ(box.buttons().size(), 3);
    EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::No);
    // Clicks a button other than the default, so the result shows that the click decides, not the
    // default.
    box.button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(client::QvMessageBox::Question(nullptr, nullptr, "t", "q", QMessageBox::Yes | QMessageBox::No |
                                           QMessageBox::Cancel, QMessageBox::No),
            QMessageBox::Yes);
  // Without a requested default, the first button of the accept role is the default (Yes is
  // of the yes role, so none here).
  WhenOpen([](QMessageBox& box) {
    EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Save);
    box.button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(client::QvMessageBox::Question(nullptr, nullptr, "t", "q", QMessageBox::Cancel | QMessageBox::Save,
                                           QMessageBox::NoButton),
            QMessageBox::Cancel);
  // Cancel has the reject role and Yes the yes role, so no button qualifies and the default stays
  // null.
  WhenOpen([](QMessageBox& box) {
    EXPECT_EQ(box.defaultButton(), nullptr);
    box.button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(client::QvMessageBox::Question(nullptr, nullptr, "t", "q", QMessageBox::Cancel | QMessageBox::Yes,
                                           QMessageBox::NoButton),
            QMessageBox::Yes);
}

TEST(QvMessageBoxTest, RequestCompletesWhileTheBoxIsOpen) {
  App();
  boost::asio::io_context iocontext;
  // Keeps the context from stopping once the posted handler has run, which the last check of this
  // test relies on.
  auto work = boost::asio::make_work_guard(iocontext);
  bool handled = false;
  // Only queues the handler; the test never runs the context itself, so the open box has to.
  boost::asio::post(iocontext, [&] { handled = true; });
  bool handledwhileopen = false;
  WhenOpen([&](QMessageBox& box) {
    // Asks for the timers registered on the box object itself: a single coarse one, firing every
    // 100 ms.
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&box);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].interval, 100);
    EXPECT_EQ(timers[0].timerType, Qt::CoarseTimer);
    // This runs inside the box's event loop and processes events in turn, so the timer can fire
    // before the button is clicked.
    handledwhileopen = WaitFor([&] { return handled; });
    box.defaultButton()->click();
  });
  client::QvMessageBox::Warning(&iocontext, nullptr, "Error", "x", QMessageBox::Ok, QMessageBox::NoButton);
  EXPECT_TRUE(handledwhileopen);
  EXPECT_FALSE(iocontext.stopped());
}

TEST(QvMessageBoxTest, IdleContextIsStoppedAndLeftStopped) {
  App();
  boost::asio::io_context iocontext;  // no work at all
  bool stoppedwhileopen = false;
  WhenOpen([&](QMessageBox& box) {
    // Polling a context without work stops it, so the stopped state proves that the box polled it.
    stoppedwhileopen = WaitFor([&] { return iocontext.stopped(); });
    box.defaultButton()->click();
  });
  client::QvMessageBox::Warning(&iocontext, nullptr, "Error", "x", QMessageBox::Ok, QMessageBox::NoButton);
  EXPECT_TRUE(stoppedwhileopen);
  // Closing the box does not restart the context; whoever uses it next has to call restart()
  // first.
  EXPECT_TRUE(iocontext.stopped());
}

TEST(QvMessageBoxTest, NullContextStartsNoTimer) {
  App();
  WhenOpen([](QMessageBox& box) {
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&box).isEmpty());
    box.defaultButton()->click();
  });
  client::QvMessageBox::Warning(nullptr, nullptr, "Error", "x", QMessageBox::Ok, QMessageBox::NoButton);
  // The plain constructor starts none either, even with a context.
  boost::asio::io_context iocontext;
  // Constructed but never shown, so no event loop is needed for this check.
  client::QvMessageBox plain(&iocontext, nullptr);
  EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&plain).isEmpty());
}

}  // namespace
