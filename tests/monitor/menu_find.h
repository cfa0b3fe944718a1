#pragma once
// Finds a tray-menu action by its text, looking into sub-menus too.

#include <QAction>
#include <QMenu>
#include <QString>

namespace testsupport {

inline QAction* Find(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
    if (action->menu() != nullptr) {
      if (QAction* inner = Find(*action->menu(), text)) return inner;
    }
  }
  return nullptr;
}

}  // namespace testsupport
