#pragma once
// What a desktop gives a tray program, for tests: an X server of its own (Xvfb) and a
// StatusNotifierWatcher on a private session bus, so that Qt exports the tray icon and its
// menu over D-Bus (StatusNotifierItem and com.canonical.dbusmenu), where a test can reach them
// from outside the program.

#include <sys/types.h>

#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusAbstractAdaptor>
#include <QtDBus/QDBusConnection>

namespace testsupport {

// An Xvfb on a free display; stopped when the object goes.
class Xvfb {
 public:
  // Throws std::runtime_error when the server does not come up within a bounded wait.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N".
  const QString& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  QString display_;
};

// org.kde.StatusNotifierWatcher at /StatusNotifierWatcher on `connection`, with a host
// registered. Calls arrive through the test thread's event loop.
class StatusNotifierWatcher : public QObject {
  Q_OBJECT

 public:
  explicit StatusNotifierWatcher(QDBusConnection connection);
  ~StatusNotifierWatcher() override;

  bool registered() const { return registered_; }
  // The services of the items registered so far, in order.
  const QStringList& items() const { return items_; }
  void AddItem(const QString& service) { items_.append(service); }

 private:
  QDBusConnection connection_;
  bool registered_ = false;
  QStringList items_;
};

class StatusNotifierWatcherAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

 public:
  explicit StatusNotifierWatcherAdaptor(StatusNotifierWatcher* watcher)
      : QDBusAbstractAdaptor(watcher), watcher_(watcher) {}

  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList RegisteredStatusNotifierItems() const { return watcher_->items(); }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) { watcher_->AddItem(service); }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  StatusNotifierWatcher* watcher_;
};

// One entry of an exported menu: its id and its dbusmenu properties ("label", "toggle-state", ...).
struct MenuItem {
  int id = -1;
  QVariantMap properties;
};

// The entry labelled `label` in the dbusmenu at /MenuBar of `service`, looked for through every
// submenu; nothing when there is none (yet).
std::optional<MenuItem> FindMenuItem(QDBusConnection connection, const QString& service, const QString& label);

// Clicks the entry `id` of that menu, as a tray host does when the user picks it.
bool ClickMenuItem(QDBusConnection connection, const QString& service, int id);

}  // namespace testsupport
