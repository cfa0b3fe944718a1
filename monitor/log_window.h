#pragma once
// The "View Log" dialog: the server log lines of the main window's ring, coloured by
// severity, filtered by six check boxes, following the live log while it is open.

#include <cstdint>
#include <memory>

#include <QtWidgets/QDialog>

#include "monitor/log_ring.h"

class QCheckBox;

namespace monitor {

namespace Ui {
class LogWindow;
}

class LogWindow : public QDialog {
  Q_OBJECT

 public:
  LogWindow(QWidget* parent, const LogRing& log);
  ~LogWindow() override;

  // Receives the live lines of `source`'s SignalServerLogMessage, queued.
  void FollowLiveLog(const QObject* source);

  bool IsSeverityShown(quarvex::Severity severity) const;
  // One line of rich text; the server's text is escaped so that it shows as written.
  static QString FormatMessage(quarvex::Severity severity, const QString& text);
  void UpdateLog();

 private slots:
  void ServerLogMessage(uint64_t time, quarvex::Severity severity, const QString& message);
  void on_checktrace_clicked();
  void on_checkdebug_clicked();
  void on_checkinfo_clicked();
  void on_checkwarning_clicked();
  void on_checkerror_clicked();
  void on_checkcritical_clicked();
  void on_buttoncopy_clicked();
  void on_buttonok_clicked();

 private:
  QCheckBox* SeverityBox(quarvex::Severity severity) const;

  std::unique_ptr<Ui::LogWindow> ui_;
  LogRing log_;
};

}  // namespace monitor
