#pragma once
// Lets one instance of the program run per machine: a system semaphore orders the starts, and
// an 8-byte shared-memory segment marks the instance that runs (System V IPC on Linux, with key
// files in the temporary folder). The segment of an instance that died without releasing it is
// removed by the next claim, so a crash never locks out later starts.

#include <QtCore/QSharedMemory>
#include <QtCore/QString>
#include <QtCore/QSystemSemaphore>

namespace monitor {

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const QString& key);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this process is the only instance and now holds the claim.
  bool TryClaim();

  // The hexadecimal SHA-1 (40 lower-case digits) of the UTF-8 key followed by the suffix.
  static QString MakeKey(const QString& key, const QString& suffix);

 private:
  QSystemSemaphore semaphore_;
  QSharedMemory sharedmemory_;
};

}  // namespace monitor
