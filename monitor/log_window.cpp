/*
 * Shows server log lines as coloured rich text in a dialog, filtered by one check box per
 * severity. The constructor copies the ring it is given into log_, renders it with UpdateLog and
 * then connects to the main window's live signal. Each later line goes into log_ and, if its
 * severity is ticked, onto the end of the text; a click on a box renders everything anew from
 * log_. Both routes use FormatMessage, so a line looks the same either way.
 */
#include "monitor/log_window.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QTextCursor>

#include "monitor/brand.h"
#include "monitor/main_window.h"
#include "ui_log_window.h"

namespace monitor {

namespace {

// Severity value -> colour word; the index is the severity.
constexpr const char* kColours[] = {"Green", "Green", "Green", "Orange", "Red", "Red"};
constexpr size_t kSeverities = sizeof kColours / sizeof kColours[0];

size_t Index(quarvex::Severity severity) { return static_cast<size_t>(severity); }

}  // namespace

LogWindow::LogWindow(QWidget* parent, const LogRing& log)
    : QDialog(parent), ui_(std::make_unique<Ui::LogWindow>()), log_(log) {
  ui_->setupUi(this);
  setWindowIcon(QIcon(LogWindowIconPath(BRAND)));
  UpdateLog();
  FollowLiveLog(GetMainWindow());
}

LogWindow::~LogWindow() = default;

void LogWindow::FollowLiveLog(const QObject* source) {
  if (source == nullptr) return;
  // The signatures are matched as text at run time, and a queued call needs its argument types
  // registered with Qt; MainWindow's constructor calls RegisterMetaTypes before any log window
  // opens.
  connect(source, SIGNAL(SignalServerLogMessage(uint64_t, quarvex::Severity, QString)), this,
          SLOT(ServerLogMessage(uint64_t, quarvex::Severity, QString)), Qt::QueuedConnection);
}

// The boxes must stand in the order of the severity values, as kColours does; a value past
// Critical has no box and is not shown.
QCheckBox* LogWindow::SeverityBox(quarvex::Severity severity) const {
  QCheckBox* const boxes[] = {ui_->checktrace,   ui_->checkdebug, ui_->checkinfo,
                              ui_->checkwarning, ui_->checkerror, ui_->checkcritical};
  return Index(severity) < kSeverities ? boxes[Index(severity)] : nullptr;
}

bool LogWindow::IsSeverityShown(quarvex::Severity severity) const {
  const QCheckBox* box = SeverityBox(severity);
  return box != nullptr && box->isChecked();
}

QString LogWindow::FormatMessage(quarvex::Severity severity, const QString& text) {
  if (Index(severity) >= kSeverities) return QString();
  return QStringLiteral("<font color=\"") + QLatin1String(kColours[Index(severity)]) + QStringLiteral("\">") +
         text.toHtmlEscaped() + QStringLiteral("</font><br>");
}

void LogWindow::UpdateLog() {
  QString html;
  for (const auto& line : log_) {
    if (IsSeverityShown(line.severity)) html += FormatMessage(line.severity, QString::fromStdString(line.message));
  }
  ui_->textlog->setHtml(html);
}

void LogWindow::ServerLogMessage(uint64_t time, quarvex::Severity severity, const QString& message) {
  // The main window forwards only lines it did not hold, so no duplicate test here.
  log_.push_back(quarvex::LOGMESSAGE{time, severity, message.toStdString()});
  // The line is stored even when hidden, so ticking its box later brings it up.
  if (!IsSeverityShown(severity)) return;
  // insertHtml writes at the cursor, which a click in the text may have moved.
  ui_->textlog->moveCursor(QTextCursor::End);
  ui_->textlog->insertHtml(FormatMessage(severity, message));
}

void LogWindow::on_checktrace_clicked() { UpdateLog(); }
void LogWindow::on_checkdebug_clicked() { UpdateLog(); }
void LogWindow::on_checkinfo_clicked() { UpdateLog(); }
void LogWindow::on_checkwarning_clicked() { UpdateLog(); }
void LogWindow::on_checkerror_clicked() { UpdateLog(); }
void LogWindow::on_checkcritical_clicked() { UpdateLog(); }

void LogWindow::on_buttoncopy_clicked() { QGuiApplication::clipboard()->setText(ui_->textlog->toPlainText()); }

void LogWindow::on_buttonok_clicked() { accept(); }

}  // namespace monitor
