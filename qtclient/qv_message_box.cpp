/*
 * Shows a modal message box while a Boost io_context keeps running on the same thread. A timer on
 * the box polls the context from inside the dialog's event loop, so network handlers still run
 * while the user decides. The static helpers build such a box, wait for the answer and return the
 * button.
 */
#include "qtclient/qv_message_box.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

#include <boost/asio/io_context.hpp>

namespace client {

QvMessageBox::QvMessageBox(boost::asio::io_context* iocontext, QWidget* parent)
    : QMessageBox(parent), iocontext_(iocontext) {}

QvMessageBox::QvMessageBox(boost::asio::io_context* iocontext, QMessageBox::Icon icon, const QString& title,
                           const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent,
                           Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags), iocontext_(iocontext) {
  // About ten polls a second, so a handler may wait roughly 100 ms. A null context gets no timer.
  if (iocontext_ != nullptr) startTimer(100, Qt::CoarseTimer);
}

// Handlers run here on the GUI thread, inside exec(), so a slow one freezes the dialog.
void QvMessageBox::timerEvent(QTimerEvent* /*event*/) {
  if (iocontext_ == nullptr) return;
  // poll() stops a context that has no outstanding work and runs nothing; a stopped context
  // is left stopped here, for its owner to restart.
  iocontext_->poll();
}

QMessageBox::StandardButton QvMessageBox::Show(boost::asio::io_context* iocontext, QWidget* parent,
                                               QMessageBox::Icon icon, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultbutton) {
  // Starts without buttons so that the loop below can add them singly and choose the default.
  QvMessageBox box(iocontext, icon, title, text, QMessageBox::NoButton, parent,
                   Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* buttonbox = box.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  // Each standard button is one bit, so doubling visits them in ascending order. For Ok | Cancel
  // with no default named, Ok has the accept role and becomes the default; later buttons cannot
  // replace it.
  for (uint value = QMessageBox::Ok; value <= QMessageBox::RestoreDefaults; value <<= 1) {
    const auto standard = static_cast<QMessageBox::StandardButton>(value);
    if ((buttons & standard) == 0) continue;
    QPushButton* button = box.addButton(standard);
    if (button == nullptr || box.defaultButton() != nullptr) continue;
    const bool accepts = buttonbox != nullptr && buttonbox->buttonRole(button) == QDialogButtonBox::AcceptRole;
    if ((defaultbutton == QMessageBox::NoButton && accepts) || defaultbutton == standard) box.setDefaultButton(button);
  }
  // Cancel can be returned even if it was not offered, so callers must handle it.
  if (box.exec() == -1) return QMessageBox::Cancel;
  return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton QvMessageBox::Warning(boost::asio::io_context* iocontext, QWidget* parent,
                                                  const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultbutton) {
  return Show(iocontext, parent, QMessageBox::Warning, title, text, buttons, defaultbutton);
}

QMessageBox::StandardButton QvMessageBox::Question(boost::asio::io_context* iocontext, QWidget* parent,
                                                   const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultbutton) {
  return Show(iocontext, parent, QMessageBox::Question, title, text, buttons, defaultbutton);
}

}  // namespace client
