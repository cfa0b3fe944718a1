#pragma once
// A message box that keeps a polled I/O context running while it is open: a program whose
// network runs only when its GUI thread polls it stays connected under a modal box.

#include <QtWidgets/QMessageBox>

namespace boost::asio {
class io_context;
}

namespace client {

class QvMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  // A plain box; it polls nothing until it is given a timer.
  QvMessageBox(boost::asio::io_context* iocontext, QWidget* parent);
  // Polls `iocontext` every 100 ms while it exists, unless the pointer is null.
  QvMessageBox(boost::asio::io_context* iocontext, QMessageBox::Icon icon, const QString& title, const QString& text,
               QMessageBox::StandardButtons buttons, QWidget* parent, Qt::WindowFlags flags);

  // Runs a modal box and returns the button that closed it (Cancel when it was closed otherwise).
  static QMessageBox::StandardButton Show(boost::asio::io_context* iocontext, QWidget* parent,
                                          QMessageBox::Icon icon, const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultbutton);
  static QMessageBox::StandardButton Warning(boost::asio::io_context* iocontext, QWidget* parent,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultbutton);
  static QMessageBox::StandardButton Question(boost::asio::io_context* iocontext, QWidget* parent,
                                              const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultbutton);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  boost::asio::io_context* iocontext_;
};

}  // namespace client
