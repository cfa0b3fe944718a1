#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file however far it grows: the whole file
  lock.l_pid = 0;  // required for open-file-description locks
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::Open(const std::filesystem::path& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(fd_); }

int TryLockWholeFile(int fd) {
  const int error = SetLock(fd, F_WRLCK);
  // Linux answers EAGAIN, some systems EACCES; both mean that another holder has it.
  return error == EACCES ? EAGAIN : error;
}

int FileLock::TryLock() { return TryLockWholeFile(fd_); }

void FileLock::Unlock() { SetLock(fd_, F_UNLCK); }

}  // namespace platform
