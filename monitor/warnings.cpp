/*
 * Chooses the text for a failed service action and shows it in a modal box.
 */
#include "monitor/warnings.h"

#include <QtCore/QCoreApplication>

#include "qtclient/qv_message_box.h"

namespace monitor {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("monitor::MainWindow", text); }

}  // namespace

QString ServiceControlWarning(bool start, bool haveservice, int result) {
  // Tested first: without a service, ControlService passes a result of 0, which would otherwise
  // read as success.
  if (!haveservice) return Tr("Failed to find Quarvex Service");
  if (result == 0) return QString();
  return start ? Tr("Failed to start Quarvex Service") : Tr("Failed to stop Quarvex Service");
}

void ShowWarning(boost::asio::io_context* iocontext, QWidget* parent, const QString& text) {
  client::QvMessageBox::Warning(iocontext, parent, Tr("Error"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

}  // namespace monitor
