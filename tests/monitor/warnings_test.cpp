/*
 * Checks the text chosen for a failed service start or stop, and the modal box that shows a
 * warning. The box test runs its checks from inside the box's own event loop, because ShowWarning
 * returns only after the box closes.
 */
#include "monitor/warnings.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "qt_application.h"

namespace {

TEST(WarningsTest, ServiceControlTexts) {
  // A missing service takes precedence over the result: even result 0 gives the "find" text. With
  // a service, 0 gives an empty text.
  struct Case {
    bool start;
    bool haveservice;
    int result;
    const char* text;
  } cases[] = {
      {true, false, 0, "Failed to find Quarvex Service"},  {false, false, 2, "Failed to find Quarvex Service"},
      {true, true, 2, "Failed to start Quarvex Service"},  {false, true, 1, "Failed to stop Quarvex Service"},
      {true, true, 0, ""},                                 {false, true, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor::ServiceControlWarning(c.start, c.haveservice, c.result), c.text) << c.start << c.result;
  }
}

TEST(WarningsTest, BoxIsTitledErrorWithOkAndPollsTheNetwork) {
  testsupport::App();
  boost::asio::io_context iocontext;
  bool handled = false;
  boost::asio::post(iocontext, [&] { handled = true; });
  QString title, text;
  bool handledwhileopen = false;
  // Queued before ShowWarning blocks, so it runs once the box's loop is turning.
  QMetaObject::invokeMethod(
      &testsupport::App(),
      [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->buttons().size(), 1);
        // Nothing in this test runs the io_context, so the flag can only change if ShowWarning
        // polls it while the box is open.
        handledwhileopen = testsupport::WaitFor([&] { return handled; });
        box->defaultButton()->click();
      },
      Qt::QueuedConnection);
  monitor::ShowWarning(&iocontext, nullptr, "Failed to set registry key");
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "Failed to set registry key");
  EXPECT_TRUE(handledwhileopen);
}

}  // namespace
