#include <sys/statvfs.h>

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

FreeSpace DiskFileSystem::GetFreeSpace(const std::filesystem::path& directory) {
  struct statvfs info {};
  if (::statvfs(directory.c_str(), &info) != 0) return {2, 0};
  // All free blocks of the volume, as Windows reports its total free bytes.
  return {0, static_cast<uint64_t>(info.f_bfree) * static_cast<uint64_t>(info.f_frsize)};
}

std::unique_ptr<LockHandle> DiskFileSystem::OpenLock(const std::filesystem::path& path, int& error) {
  return FileLock::Open(path, error);
}

}  // namespace platform
