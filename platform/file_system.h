#pragma once
// The file-system calls a store makes, behind one interface so that tests and fuzz targets
// can run a store on memory files with a chosen free-space figure.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/file_lock.h"
#include "platform/page_file.h"

namespace platform {

enum class PathKind {
  kMissing,  // nothing at the path
  kRegular,  // a regular file (after following symbolic links)
  kOther,    // a directory, device, socket or the like
  kUnknown,  // the query failed
};

struct FreeSpace {
  int code = 0;        // 0, or 2 when the query failed
  uint64_t bytes = 0;  // free bytes of the volume that the caller may take
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  virtual PathKind GetPathKind(const std::filesystem::path& path) = 0;
  // Unbuffered, write-through page files; nullptr and an errno value on failure.
  virtual std::unique_ptr<PageFile> OpenExisting(const std::filesystem::path& path, int& error) = 0;
  virtual std::unique_ptr<PageFile> CreateNew(const std::filesystem::path& path, int& error) = 0;
  virtual void Remove(const std::filesystem::path& path) = 0;
  // Gives `from` the name `to` in one step and makes the change durable; never replaces
  // anything at `to` (not even a dangling link): 0 or an errno value.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual FreeSpace GetFreeSpace(const std::filesystem::path& directory) = 0;
  virtual std::unique_ptr<LockHandle> OpenLock(const std::filesystem::path& path, int& error) = 0;
};

// The real file system.
class DiskFileSystem final : public FileSystem {
 public:
  PathKind GetPathKind(const std::filesystem::path& path) override;
  std::unique_ptr<PageFile> OpenExisting(const std::filesystem::path& path, int& error) override;
  std::unique_ptr<PageFile> CreateNew(const std::filesystem::path& path, int& error) override;
  void Remove(const std::filesystem::path& path) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FreeSpace GetFreeSpace(const std::filesystem::path& directory) override;
  std::unique_ptr<LockHandle> OpenLock(const std::filesystem::path& path, int& error) override;
};

}  // namespace platform
