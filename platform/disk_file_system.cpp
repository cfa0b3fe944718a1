#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/direct_file.h"
#include "platform/file_system.h"

namespace platform {

PathKind DiskFileSystem::GetPathKind(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return PathKind::kMissing;
  if (ec) return PathKind::kUnknown;
  return status.type() == std::filesystem::file_type::regular ? PathKind::kRegular : PathKind::kOther;
}

std::unique_ptr<PageFile> DiskFileSystem::OpenExisting(const std::filesystem::path& path, int& error) {
  return DirectFile::Open(path, error);
}

std::unique_ptr<PageFile> DiskFileSystem::CreateNew(const std::filesystem::path& path, int& error) {
  return DirectFile::Create(path, error);
}

void DiskFileSystem::Remove(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

int DiskFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link refuses an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
  }
  // The new name lasts once the folder that holds it is on disk.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int code = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return code;
}

FreeSpace DiskFileSystem::GetFreeSpace(const std::filesystem::path& directory) {
  struct statvfs info {};
  if (::statvfs(directory.c_str(), &info) != 0) return {2, 0};
  // What this caller may take: a caller without root gets none of the blocks the volume keeps
  // for root (ext4 also keeps some clusters from everyone), and a store sized from them could
  // not be reserved.
  return {0, static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize)};
}

std::unique_ptr<LockHandle> DiskFileSystem::OpenLock(const std::filesystem::path& path, int& error) {
  return FileLock::Open(path, error);
}

}  // namespace platform
