/*
 * Drives the log window as a user would: it opens on a ring of lines, its boxes are clicked by
 * object name, and the resulting plain text is compared. The window keeps lines apart from what it
 * shows, so hidden ones can return, and live lines from a connected signal join both. Other cases
 * cover colours, escaping, the clipboard, closing and a saved image.
 */
#include "monitor/log_window.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <cstdlib>

#include "monitor/brand.h"
#include "monitor/meta_types.h"
#include "qt_application.h"

namespace {

using quarvex::LOGMESSAGE;
using quarvex::Severity;

// Stands in for the main window's live-log signal.
class LiveSource : public QObject {
  Q_OBJECT
 signals:
  // Queued delivery copies the arguments into an event, so Qt must know their types; SetUp
  // registers them before a test connects this signal.
  void SignalServerLogMessage(uint64_t time, quarvex::Severity severity, QString message);
};

class LogWindowTest : public ::testing::Test {
 protected:
  // Qt widgets can only be constructed once an application object exists, so this comes before any
  // window.
  void SetUp() override {
    testsupport::App();
    monitor::InitResources();
    monitor::RegisterMetaTypes();
  }

  static monitor::LogRing Ring(std::initializer_list<LOGMESSAGE> lines) {
    auto ring = monitor::MakeLogRing();
    for (const auto& line : lines) ring.push_back(line);
    return ring;
  }

  // The child is looked up by its object name and used unchecked, so renaming it in the form
  // breaks every test that reads the view.
  static QString Shown(const monitor::LogWindow& window) {
    return window.findChild<QTextEdit*>("textlog")->toPlainText();
  }

  // Taking the common base class lets one helper serve check boxes and push buttons. On a check
  // box a click flips the state, so a second click undoes the first.
  static void Click(const monitor::LogWindow& window, const char* name) {
    window.findChild<QAbstractButton*>(name)->click();
  }
};

// Holds lines of all six named severities plus one of value 9, mixed so that a wrong order after
// filtering shows up. It is built during static initialisation, before SetUp has run, so it must
// not depend on the application.
const monitor::LogRing kMixed = [] {
  auto ring = monitor::MakeLogRing();
  for (const auto& line : {LOGMESSAGE{1, Severity::Trace, "t1"}, LOGMESSAGE{2, Severity::Info, "i2"},
                           LOGMESSAGE{3, Severity::Trace, "t3"}, LOGMESSAGE{4, Severity::Warning, "w4"},
                           LOGMESSAGE{5, Severity::Critical, "c5"}, LOGMESSAGE{6, Severity::Debug, "d6"},
                           LOGMESSAGE{7, Severity::Error, "e7"}, LOGMESSAGE{8, static_cast<Severity>(9), "x8"}}) {
    ring.push_back(line);
  }
  return ring;
}();

TEST_F(LogWindowTest, FormAsDesigned) {
  monitor::LogWindow window(nullptr, monitor::MakeLogRing());
  EXPECT_EQ(window.objectName(), "monitor__LogWindow");
  EXPECT_EQ(window.windowTitle(), "Log");
  EXPECT_EQ(window.size(), QSize(711, 555));
  EXPECT_EQ(window.minimumSize(), QSize(161, 189));
  EXPECT_STREQ(window.metaObject()->className(), "monitor::LogWindow");
  EXPECT_FALSE(window.windowIcon().isNull());
  // All boxes start checked; the other tests rely on this when they take the first click as hiding
  // a severity.
  for (const char* name : {"checktrace", "checkdebug", "checkinfo", "checkwarning", "checkerror", "checkcritical"}) {
    EXPECT_TRUE(window.findChild<QCheckBox*>(name)->isChecked()) << name;
  }
  auto* text = window.findChild<QTextEdit*>("textlog");
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_EQ(window.findChild<QPushButton*>("buttoncopy")->text(), "Copy");
  EXPECT_EQ(window.findChild<QPushButton*>("buttonok")->text(), "OK");
  EXPECT_EQ(Shown(window), "");  // an empty ring opens an empty view
}

TEST_F(LogWindowTest, FiltersHideAndRestoreLinesInOrder) {
  monitor::LogWindow window(nullptr, kMixed);
  const QString all = "t1\ni2\nt3\nw4\nc5\nd6\ne7\n";
  EXPECT_EQ(Shown(window), all);  // severity 9 is never shown
  Click(window, "checktrace");
  EXPECT_EQ(Shown(window), "i2\nw4\nc5\nd6\ne7\n");
  Click(window, "checkerror");
  Click(window, "checkcritical");
  EXPECT_EQ(Shown(window), "i2\nw4\nd6\n");
  // The two trace lines must return to their old places, t1 first and t3 after i2, which appending
  // them to the view would not give.
  Click(window, "checktrace");
  EXPECT_EQ(Shown(window), "t1\ni2\nt3\nw4\nd6\n");
  Click(window, "checkerror");
  Click(window, "checkcritical");
  EXPECT_EQ(Shown(window), all);
}

TEST_F(LogWindowTest, ColoursBySeverity) {
  monitor::LogWindow window(nullptr, kMixed);
  const QColor green("Green"), orange("Orange"), red("Red");
  const std::pair<const char*, QColor> expected[] = {{"t1", green}, {"i2", green},   {"t3", green}, {"w4", orange},
                                                      {"c5", red},   {"d6", green}, {"e7", red}};
  QTextDocument* document = window.findChild<QTextEdit*>("textlog")->document();
  for (const auto& [text, colour] : expected) {
    // The search leaves the match selected with the cursor at its end, so the format read below is
    // that of the match's last character.
    const QTextCursor found = document->find(text);
    ASSERT_FALSE(found.isNull()) << text;
    EXPECT_EQ(found.charFormat().foreground().color(), colour) << text;
  }
  // The closing line break is why the shown text ends in a newline after each line, the last one
  // included.
  EXPECT_EQ(monitor::LogWindow::FormatMessage(Severity::Warning, "x"), "<font color=\"Orange\">x</font><br>");
  // A severity without a colour gives an empty string, not even a line break, so such a line
  // leaves no gap in the view.
  EXPECT_EQ(monitor::LogWindow::FormatMessage(static_cast<Severity>(6), "x"), "");
}

// The message carries its own closing font tag and line break. Unescaped, they would end the
// colour early and split the line; escaped, they appear as plain characters.
TEST_F(LogWindowTest, ServerTextShowsAsWritten) {
  monitor::LogWindow window(nullptr, Ring({LOGMESSAGE{1, Severity::Info, "<b>&amp; \"q\" </font><br>x"}}));
  EXPECT_EQ(Shown(window), "<b>&amp; \"q\" </font><br>x\n");
  EXPECT_EQ(monitor::LogWindow::FormatMessage(Severity::Error, "<b>&"), "<font color=\"Red\">&lt;b&gt;&amp;</font><br>");
  const QTextCursor found = window.findChild<QTextEdit*>("textlog")->document()->find("<b>");
  ASSERT_FALSE(found.isNull());
  // Finding the literal tag shows that it was not taken as markup; the weight shows that it had no
  // effect either.
  EXPECT_NE(found.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(LogWindowTest, LiveLinesFollowTheFilters) {
  monitor::LogWindow window(nullptr, Ring({LOGMESSAGE{1, Severity::Info, "i1"}, LOGMESSAGE{2, Severity::Debug, "d2"}}));
  LiveSource source;
  window.FollowLiveLog(&source);
  Click(window, "checkdebug");
  EXPECT_EQ(Shown(window), "i1\n");
  emit source.SignalServerLogMessage(3, Severity::Debug, "d3 <i>");
  // Sent after the debug line, and queued events reach one receiver in the order posted. Once w4
  // is visible, d3 has been handled too, so its absence below is due to the filter and not to
  // timing.
  emit source.SignalServerLogMessage(4, Severity::Warning, "w4 &");
  // Queued: they arrive through the event loop.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Shown(window).contains("w4"); }));
  EXPECT_EQ(Shown(window), "i1\nw4 &\n");
  // The hidden live line was kept and shows in its place once its box is checked.
  Click(window, "checkdebug");
  EXPECT_EQ(Shown(window), "i1\nd2\nd3 <i>\nw4 &\n");
}

TEST_F(LogWindowTest, ViewKeepsLiveLinesBeyondTheRingUntilRerendered) {
  // Filled to its capacity of 1000, l0 to l999, so the one live line below evicts l0 from the
  // window's ring while the view still shows it.
  auto ring = monitor::MakeLogRing();
  // Appended in place: GCC 12 warns falsely (-Wrestrict) on a literal + std::string temporary.
  for (uint64_t n = 0; n < 1000; ++n) {
    ring.push_back(LOGMESSAGE{n, Severity::Info, std::string("l").append(std::to_string(n))});
  }
  monitor::LogWindow window(nullptr, ring);
  LiveSource source;
  window.FollowLiveLog(&source);
  emit source.SignalServerLogMessage(1000, Severity::Info, "l1000");
  ASSERT_TRUE(testsupport::WaitFor([&] { return Shown(window).contains("l1000"); }));
  EXPECT_TRUE(Shown(window).startsWith("l0\n"));
  // The ring has no trace lines, so this filter hides nothing itself; l0 disappears only because
  // the view is built again.
  Click(window, "checktrace");  // any box re-renders from the ring
  EXPECT_TRUE(Shown(window).startsWith("l1\n"));
  EXPECT_TRUE(Shown(window).endsWith("l1000\n"));
}

TEST_F(LogWindowTest, CopyPutsOnlyShownLinesAsPlainText) {
  monitor::LogWindow window(nullptr, kMixed);
  Click(window, "checkinfo");
  Click(window, "checkwarning");
  // Emptied first so that text left from earlier cannot satisfy the comparison.
  QGuiApplication::clipboard()->clear();
  Click(window, "buttoncopy");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "t1\nt3\nc5\nd6\ne7\n");
}

TEST_F(LogWindowTest, OkEndsTheDialog) {
  monitor::LogWindow window(nullptr, monitor::MakeLogRing());
  // exec() blocks in its own event loop, so the click is posted beforehand and runs inside that
  // loop. A direct click here would come before the dialog runs, and nothing would then end it.
  QMetaObject::invokeMethod(&window, [&] { Click(window, "buttonok"); }, Qt::QueuedConnection);
  EXPECT_EQ(window.exec(), QDialog::Accepted);
}

// Saves what the window shows, for the README (docs/log_window.png is this image).
TEST_F(LogWindowTest, RenderingIsSaved) {
  monitor::LogWindow window(
      nullptr, Ring({LOGMESSAGE{1, Severity::Info, "Server started, version 1.44.0"},
                     LOGMESSAGE{2, Severity::Debug, "Listening on 0.0.0.0:9854"},
                     LOGMESSAGE{3, Severity::Info, "Recording \"Front door\" started"},
                     LOGMESSAGE{4, Severity::Warning, "Camera 192.168.1.20: no frames for 10 s, reconnecting"},
                     LOGMESSAGE{5, Severity::Error, "Disk /data: write failed, no space left"},
                     LOGMESSAGE{6, Severity::Critical, "Recording store /data/store1 is damaged"},
                     LOGMESSAGE{7, Severity::Info, "Client 127.0.0.1 subscribed <monitor>"}}));
  window.resize(640, 300);
  const QImage image = window.grab().toImage();
  // Without the variable the image goes to the working directory. Saving does not create folders,
  // so a directory named here must already exist.
  const char* dir = std::getenv("QUARVEX_SCREENSHOT_DIR");
  const QString path = QString::fromLocal8Bit(dir != nullptr ? dir : ".") + "/log_window.png";
  ASSERT_TRUE(image.save(path)) << path.toStdString();
  // The image has the widget's size only at a device pixel ratio of 1; a scaled display would give
  // a larger one.
  EXPECT_EQ(image.size(), QSize(640, 300));
}

}  // namespace

#include "log_window_test.moc"
