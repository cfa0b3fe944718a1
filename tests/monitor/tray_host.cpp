/*
 * Starts an X server as a child process, and plays the desktop's side of the tray protocol over
 * D-Bus. Start-up is a handshake over a pipe: the constructor blocks until the server reports its
 * display number, then keeps the pid for the destructor to stop and reap. For menus, FindMenuItem
 * fetches the whole layout and searches it, and the id it finds is what ClickMenuItem sends back.
 * Both block on the reply for at most 5000 ms.
 */
#include "tray_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

extern char** environ;

namespace testsupport {

namespace {

constexpr int kStartTimeoutMs = 20000;
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One (ia{sv}av) layout node: its id and properties, then its children.
std::optional<MenuItem> FindInLayout(const QDBusArgument& node, const QString& label) {
  MenuItem item;
  node.beginStructure();
  node >> item.id >> item.properties;
  std::optional<MenuItem> found;
  if (item.properties.value(QStringLiteral("label")).toString() == label) found = item;
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    // The child is extracted even after a match, since only extraction moves the array on towards
    // atEnd(). The first match in depth-first order wins, a parent before its children.
    if (!found) found = FindInLayout(child.variant().value<QDBusArgument>(), label);
  }
  node.endArray();
  node.endStructure();
  return found;
}

}  // namespace

Xvfb::Xvfb() {
  int fds[2];
  // Close-on-exec keeps both original ends out of the server; the copy that dup2 makes on fd 3
  // lacks the flag and survives the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Xvfb writes the display number to fd 3 once it accepts clients.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                  const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                  const_cast<char*>("0"), const_cast<char*>("640x480x24"), nullptr};
  // The result is an error number, not -1 with errno.
  const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot run Xvfb (package xvfb)");
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  // The number may arrive in pieces, so only the newline shows it is complete: "9" then "9\n"
  // gives ":99".
  while (number.empty() || number.back() != '\n') {
    // Recomputed on each pass, so all reads share one 20000 ms budget.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[32];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    // Zero means end of file: the server exited early, as the parent has already closed its own
    // write end.
    if (n <= 0) break;
    number.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // Timeout, poll error and early exit all end here. A constructor that throws gets no destructor
  // call, so the child must be killed and reaped before the throw.
  if (number.empty() || number.back() != '\n') {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  number.pop_back();
  display_ = QStringLiteral(":") + QString::fromStdString(number);
}

Xvfb::~Xvfb() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

StatusNotifierWatcher::StatusNotifierWatcher(QDBusConnection connection) : connection_(connection) {
  // The adaptor is a child of this object, which deletes it. It must exist before registerObject,
  // which exports the adaptors.
  new StatusNotifierWatcherAdaptor(this);
  // The path comes first, so a client that sees the service name appear already finds the object
  // behind it.
  registered_ = connection_.registerObject(kWatcherPath, this) && connection_.registerService(kWatcherService);
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  connection_.unregisterService(kWatcherService);
  connection_.unregisterObject(kWatcherPath);
}

std::optional<MenuItem> FindMenuItem(QDBusConnection connection, const QString& service, const QString& label) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface, QStringLiteral("GetLayout"));
  // Parent 0 is the root, depth -1 means all levels, and an empty name list asks for all
  // properties.
  call << 0 << -1 << QStringList();
  const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
  // A failed or timed-out call gives the same result as a missing label, so callers can simply try
  // again.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return std::nullopt;
  return FindInLayout(reply.arguments().at(1).value<QDBusArgument>(), label);
}

bool ClickMenuItem(QDBusConnection connection, const QString& service, int id) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface, QStringLiteral("Event"));
  // The argument types form the signature "isvu"; the timestamp has to be unsigned, hence 0u.
  call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  return connection.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace testsupport
