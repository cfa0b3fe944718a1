#include "utility/file.h"

#include "utility/random.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace utility {

namespace {

constexpr size_t kReadPiece = 131072;
constexpr size_t kWritePiece = 16384;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Creates a new file beside `path` (same folder, so the rename stays on one file system)
// with the destination's permissions when it exists, else the usual 0666 less the umask.
std::FILE* CreateTemporary(const std::string& path, std::string& temporary) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = path + ".tmp" + GenerateRandomString(8);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (exists) ::fchmod(fd, existing.st_mode & 07777);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      ::close(fd);
      ::unlink(temporary.c_str());
    }
    return file;
  }
  return nullptr;
}

}  // namespace

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {};
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // reads go straight into the result
  std::vector<uint8_t> out;
  while (true) {
    const size_t before = out.size();
    out.resize(before + kReadPiece);
    const size_t got = std::fread(out.data() + before, 1, kReadPiece, file.get());
    out.resize(before + got);
    if (std::ferror(file.get())) return {};
    if (got < kReadPiece) return out;
  }
}

int WriteFile(const std::string& given_path, const void* data, uint64_t length) {
  // Through a symbolic link, as opening the link for writing would: the rename replaces the
  // file it names, not the link.
  std::string path = given_path;
  if (char* resolved = ::realpath(given_path.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  std::string temporary;
  std::FILE* file = CreateTemporary(path, temporary);
  if (file == nullptr) return 1;
  std::setvbuf(file, nullptr, _IONBF, 0);  // each piece is one write, so a short one shows
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t at = 0; at < length;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(length - at, kWritePiece));
    if (std::fwrite(bytes + at, 1, piece, file) != piece) {
      std::fclose(file);
      ::unlink(temporary.c_str());
      return 2;
    }
    at += piece;
  }
  // The data reaches the disk before the rename makes it the destination.
  const bool synced = ::fsync(::fileno(file)) == 0;
  if (std::fclose(file) != 0 || !synced) {
    ::unlink(temporary.c_str());
    return -1;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return 1;
  }
  return 0;
}

int CopyFileIfDifferent(const std::string& source, const std::string& destination) {
  const std::vector<uint8_t> bytes = ReadFile(source);
  if (bytes.empty()) return 1;
  if (ReadFile(destination) == bytes) return 0;
  return WriteFile(destination, bytes.data(), bytes.size());
}

}  // namespace utility
