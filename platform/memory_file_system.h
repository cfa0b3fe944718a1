#pragma once
// A file system in memory for tests and fuzz targets: named memory files, directories, a
// chosen free-space figure and locks that exclude each other like the lock file's.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/memory_file.h"

namespace platform {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // The file at `path`, created empty when missing.
  std::shared_ptr<MemoryFileData> File(const std::filesystem::path& path);
  bool Exists(const std::filesystem::path& path) const;
  void AddDirectory(const std::filesystem::path& path);
  void SetFreeSpace(FreeSpace free_space) { free_space_ = free_space; }
  // The fault hook that files made by CreateNew start with.
  void SetNewFileFault(MemoryFileData::Fault fault) { new_file_fault_ = std::move(fault); }

  PathKind GetPathKind(const std::filesystem::path& path) override;
  std::unique_ptr<PageFile> OpenExisting(const std::filesystem::path& path, int& error) override;
  std::unique_ptr<PageFile> CreateNew(const std::filesystem::path& path, int& error) override;
  void Remove(const std::filesystem::path& path) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FreeSpace GetFreeSpace(const std::filesystem::path& directory) override;
  std::unique_ptr<LockHandle> OpenLock(const std::filesystem::path& path, int& error) override;

 private:
  std::map<std::string, std::shared_ptr<MemoryFileData>> files_;
  std::set<std::string> directories_;
  std::shared_ptr<std::set<std::string>> locked_;
  FreeSpace free_space_{0, 0};
  MemoryFileData::Fault new_file_fault_;
};

}  // namespace platform
