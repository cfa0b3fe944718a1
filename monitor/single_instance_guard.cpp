#include "monitor/single_instance_guard.h"

#include <QtCore/QCryptographicHash>

namespace monitor {

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : semaphore_(MakeKey(key, "semaphore"), 1, QSystemSemaphore::Open),
      sharedmemory_(MakeKey(key, "sharedmemory")) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (sharedmemory_.isAttached()) sharedmemory_.detach();
}

QString SingleInstanceGuard::MakeKey(const QString& key, const QString& suffix) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(key.toUtf8());
  hash.addData(suffix.toUtf8());
  return QString::fromLatin1(hash.result().toHex());
}

bool SingleInstanceGuard::TryClaim() {
  semaphore_.acquire();
  // A segment left by an instance that was killed outlives it here (System V); detaching
  // removes it once no live process is attached, so a crash never locks out later starts.
  {
    QSharedMemory stale(sharedmemory_.key());
    if (stale.attach()) stale.detach();
  }
  if (sharedmemory_.attach()) {
    sharedmemory_.detach();
    semaphore_.release();
    return false;
  }
  // A failed creation counts as the only instance: the program runs on.
  sharedmemory_.create(8);
  semaphore_.release();
  return true;
}

}  // namespace monitor
