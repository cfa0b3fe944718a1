#pragma once
// The warnings of the tray menu's actions: a box titled "Error" with the single button Ok.

#include <QtCore/QString>

class QWidget;

namespace boost::asio {
class io_context;
}

namespace monitor {

// The warning of the start or stop handler; empty when none is shown. `result` is that of
// utility::Service::Start or Stop (0 success).
QString ServiceControlWarning(bool start, bool haveservice, int result);

// Modal; the I/O context is polled while the box is open.
void ShowWarning(boost::asio::io_context* iocontext, QWidget* parent, const QString& text);

}  // namespace monitor
