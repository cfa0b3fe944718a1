#include "platform/direct_file.h"

#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

std::unique_ptr<DirectFile> DirectFile::Open(const std::filesystem::path& path, int& error) {
  return OpenWith(path, O_RDWR, error);
}

std::unique_ptr<DirectFile> DirectFile::Create(const std::filesystem::path& path, int& error) {
  return OpenWith(path, O_RDWR | O_CREAT | O_EXCL, error);
}

std::unique_ptr<DirectFile> DirectFile::OpenWith(const std::filesystem::path& path, int flags,
                                                 int& error) {
  // O_DIRECT is switched on after the open: a file system that refuses it would otherwise
  // fail an O_EXCL create after the file already exists.
  const int fd = ::open(path.c_str(), flags | O_DSYNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  bool direct = false;
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0 && ::fcntl(fd, F_SETFL, status | O_DIRECT) == 0) direct = true;
  error = 0;
  return std::unique_ptr<DirectFile>(new DirectFile(fd, direct));
}

DirectFile::~DirectFile() { ::close(fd_); }

int DirectFile::Read(uint64_t offset, void* buffer, uint64_t size) {
  if (const int check = CheckTransfer(offset, buffer, size); check != kIoOk) return check;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kIoTransfer;  // an error, or the end of the file before `size` bytes
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return kIoOk;
}

int DirectFile::Write(uint64_t offset, const void* buffer, uint64_t size) {
  if (const int check = CheckTransfer(offset, buffer, size); check != kIoOk) return check;
  const auto* in = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, in, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kIoTransfer;
    in += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return kIoOk;
}

int DirectFile::GetSize(uint64_t& size) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int DirectFile::SetSize(uint64_t size) {
  if (size > static_cast<uint64_t>(INT64_MAX)) return kIoPosition;
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? kIoOk : kIoTransfer;
}

int DirectFile::Allocate(uint64_t size) {
  if (size > static_cast<uint64_t>(INT64_MAX)) return kIoPosition;
  // glibc falls back to writing single bytes where the file system cannot reserve blocks,
  // which O_DIRECT refuses: the flag is off for the call.
  const int status = ::fcntl(fd_, F_GETFL);
  if (direct_ && status >= 0) (void)::fcntl(fd_, F_SETFL, status & ~O_DIRECT);
  const int code = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
  if (direct_ && status >= 0) (void)::fcntl(fd_, F_SETFL, status);
  return code == 0 ? kIoOk : kIoTransfer;
}

int DirectFile::Sync() { return ::fsync(fd_) == 0 ? kIoOk : kIoTransfer; }

int DirectFile::TryLock() { return TryLockWholeFile(fd_); }

}  // namespace platform
