#pragma once
// The store's lock file with an exclusive lock over the whole file, taken without waiting.
// An open-file-description lock (F_OFD_SETLK) belongs to this open file, not to the process:
// a second FileLock in the same process is refused like one in another process, and closing
// some other descriptor of the same file does not drop it (plain POSIX record locks would fail
// both ways). The file is opened without truncation and without following a symbolic link.

#include <filesystem>
#include <memory>

namespace platform {

// What a store needs of its lock: a handle that can try the lock and release it again.
class LockHandle {
 public:
  LockHandle() = default;
  LockHandle(const LockHandle&) = delete;
  LockHandle& operator=(const LockHandle&) = delete;
  virtual ~LockHandle() = default;

  // 0 when the lock is now held; EAGAIN when someone else holds it; another errno value
  // when the lock call failed.
  virtual int TryLock() = 0;
  // Releases the lock if held; the handle stays open.
  virtual void Unlock() = 0;
};

// An exclusive open-file-description lock over the whole of `fd`'s file, taken without
// waiting: 0, EAGAIN when another open file holds it, else an errno value.
int TryLockWholeFile(int fd);

class FileLock final : public LockHandle {
 public:
  // Opens or creates the file; nullptr and an errno value on failure.
  static std::unique_ptr<FileLock> Open(const std::filesystem::path& path, int& error);
  ~FileLock() override;

  int TryLock() override;
  void Unlock() override;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
