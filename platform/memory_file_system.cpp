/*
 * Keeps files, directories and held locks under their path strings. Paths are compared as text, so
 * two spellings of one place are separate entries. Open files and lock handles share ownership of
 * the state they use, so they keep working after the entry is renamed or removed, or the file
 * system object is gone.
 */
#include "platform/memory_file_system.h"

#include <cerrno>

namespace platform {

namespace {

class MemoryLock final : public LockHandle {
 public:
  MemoryLock(std::shared_ptr<std::set<std::string>> locked, std::string name)
      : locked_(std::move(locked)), name_(std::move(name)) {}
  ~MemoryLock() override { Unlock(); }

  int TryLock() override {
    if (held_) return 0;
    // The insert fails when another handle holds the name. No file of that name has to exist.
    if (!locked_->insert(name_).second) return EAGAIN;
    held_ = true;
    return 0;
  }
  void Unlock() override {
    // Erasing without holding would free a lock that another handle took.
    if (held_) locked_->erase(name_);
    held_ = false;
  }

 private:
  std::shared_ptr<std::set<std::string>> locked_;
  std::string name_;
  bool held_ = false;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : locked_(std::make_shared<std::set<std::string>>()) {}

std::shared_ptr<MemoryFileData> MemoryFileSystem::File(const std::filesystem::path& path) {
  auto& data = files_[path.string()];
  // The lookup above adds a null entry for an unknown path, which must be filled before anyone
  // opens it.
  if (!data) data = std::make_shared<MemoryFileData>();
  return data;
}

bool MemoryFileSystem::Exists(const std::filesystem::path& path) const {
  return files_.count(path.string()) != 0;
}

void MemoryFileSystem::AddDirectory(const std::filesystem::path& path) {
  directories_.insert(path.string());
}

PathKind MemoryFileSystem::GetPathKind(const std::filesystem::path& path) {
  if (files_.count(path.string()) != 0) return PathKind::kRegular;
  if (directories_.count(path.string()) != 0) return PathKind::kOther;
  return PathKind::kMissing;
}

std::unique_ptr<PageFile> MemoryFileSystem::OpenExisting(const std::filesystem::path& path, int& error) {
  const auto it = files_.find(path.string());
  if (it == files_.end()) {
    error = ENOENT;
    return nullptr;
  }
  error = 0;
  return std::make_unique<MemoryFile>(it->second);
}

std::unique_ptr<PageFile> MemoryFileSystem::CreateNew(const std::filesystem::path& path, int& error) {
  // A directory of that name blocks creation too.
  if (GetPathKind(path) != PathKind::kMissing) {
    error = EEXIST;
    return nullptr;
  }
  error = 0;
  auto data = File(path);
  // The file gets a copy of the hook, so a later SetNewFileFault affects just files created after
  // it.
  data->fault = new_file_fault_;
  return std::make_unique<MemoryFile>(data);
}

int MemoryFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto it = files_.find(from.string());
  if (it == files_.end()) return ENOENT;
  // Renaming a file to its own name also ends here with EEXIST.
  if (GetPathKind(to) != PathKind::kMissing) return EEXIST;
  // The pointer is copied out first because erasing invalidates the iterator.
  auto data = it->second;
  files_.erase(it);
  files_[to.string()] = std::move(data);
  return 0;
}

void MemoryFileSystem::Remove(const std::filesystem::path& path) { files_.erase(path.string()); }

FreeSpace MemoryFileSystem::GetFreeSpace(const std::filesystem::path& /*directory*/) {
  return free_space_;
}

std::unique_ptr<LockHandle> MemoryFileSystem::OpenLock(const std::filesystem::path& path, int& error) {
  error = 0;
  return std::make_unique<MemoryLock>(locked_, path.string());
}

}  // namespace platform
