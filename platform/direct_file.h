#pragma once
// The store's data file: opened read-write with O_DIRECT and O_DSYNC, the Linux form of an
// unbuffered, write-through Windows handle. Where the file system refuses O_DIRECT (tmpfs on
// older kernels) the file stays open with O_DSYNC alone; writes still reach the disk before
// they return.

#include <filesystem>
#include <memory>

#include "platform/page_file.h"

namespace platform {

class DirectFile final : public PageFile {
 public:
  // An existing file; nullptr and an errno value on failure.
  static std::unique_ptr<DirectFile> Open(const std::filesystem::path& path, int& error);
  // A new file, never an existing one (O_CREAT | O_EXCL).
  static std::unique_ptr<DirectFile> Create(const std::filesystem::path& path, int& error);
  ~DirectFile() override;

  int Read(uint64_t offset, void* buffer, uint64_t size) override;
  int Write(uint64_t offset, const void* buffer, uint64_t size) override;
  int GetSize(uint64_t& size) override;
  int SetSize(uint64_t size) override;
  int Allocate(uint64_t size) override;
  int Sync() override;
  // An open-file-description lock (F_OFD_SETLK) over the whole file: it follows the inode, so
  // a symbolic or hard link to the same file meets it, and another open file in this process
  // is refused like one in another process.
  int TryLock() override;

  // True when the file system accepted O_DIRECT.
  bool IsDirect() const { return direct_; }

 private:
  DirectFile(int fd, bool direct) : fd_(fd), direct_(direct) {}
  static std::unique_ptr<DirectFile> OpenWith(const std::filesystem::path& path, int flags, int& error);

  int fd_;
  bool direct_;
};

}  // namespace platform
