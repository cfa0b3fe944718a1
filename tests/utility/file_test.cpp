/*
 * Runs utility::ReadFile, WriteFile and CopyFileIfDifferent on real files inside a temporary
 * folder that the fixture makes before each test and deletes after it. Tests seed files through
 * std::ofstream, so a fault in WriteFile cannot hide behind its own output, and then compare bytes
 * with a computed pattern. Counting the folder's entries shows whether a helper file was left
 * behind. The result codes pinned here are 0 for success, 1 when a file cannot be opened or a copy
 * has no source bytes, and 2 for a short write.
 */
#include "utility/file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Byte i is the low byte of i * 31 + seed. Another seed shifts each byte, so Pattern(n) and
// Pattern(n, 1) differ at each position, while Pattern(100) equals the first 100 bytes of
// Pattern(40000).
std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 0) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 31 + seed);
  return out;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "utility-file-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string must be writable and dir_ may be set
    // only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  void Put(const std::string& path, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Only the named files: no temporary is left behind.
  size_t Entries() const {
    // Counts direct children; a folder or a symbolic link counts as one.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(FileTest, ReadFileSizes) {
  // Failure and an empty file both come back as an empty vector, so a caller cannot tell them
  // apart by the result.
  EXPECT_TRUE(utility::ReadFile(Path("missing")).empty());
  EXPECT_TRUE(utility::ReadFile(dir_.string()).empty());  // a folder reads as an error
  // The sizes sit one below, on and one above 131072 (128 KiB), where reading in blocks tends to
  // lose or repeat bytes; 400000 spans that size more than three times.
  for (size_t size : {size_t{0}, size_t{1}, size_t{131071}, size_t{131072}, size_t{131073}, size_t{400000}}) {
    const auto bytes = Pattern(size);
    Put(Path("f"), bytes);
    EXPECT_EQ(utility::ReadFile(Path("f")), bytes) << size;
  }
}

TEST_F(FileTest, WriteFileReplacesContent) {
  const auto bytes = Pattern(40000);
  EXPECT_EQ(utility::WriteFile(Path("f"), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(utility::ReadFile(Path("f")), bytes);
  // A shorter write must also drop the old tail: if 100 bytes merely overwrote the start, the file
  // would still read back 40000 bytes long.
  EXPECT_EQ(utility::WriteFile(Path("f"), bytes.data(), 100), 0);
  EXPECT_EQ(utility::ReadFile(Path("f")), Pattern(100));
  // Zero bytes leave an empty file.
  EXPECT_EQ(utility::WriteFile(Path("f"), nullptr, 0), 0);
  EXPECT_EQ(fs::file_size(Path("f")), 0u);
  EXPECT_EQ(utility::WriteFile(Path("new"), nullptr, 0), 0);
  EXPECT_TRUE(fs::exists(Path("new")));
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileTest, WriteFileKeepsPermissions) {
  Put(Path("f"), Pattern(10));
  // Mode 0640 differs from the usual modes of a new file, 0644 and 0600, so a replacement that
  // forgot to carry the mode over would show.
  fs::permissions(Path("f"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto bytes = Pattern(20);
  ASSERT_EQ(utility::WriteFile(Path("f"), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(fs::status(Path("f")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileTest, WriteFileThroughSymbolicLink) {
  Put(Path("target"), Pattern(10));
  fs::create_symlink(Path("target"), Path("link"));
  const auto bytes = Pattern(30, 3);
  // A replacement made by renaming over the given path would turn the link into a plain file and
  // leave the target with its old 10 bytes.
  ASSERT_EQ(utility::WriteFile(Path("link"), bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(utility::ReadFile(Path("target")), bytes);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileTest, WriteFileCannotOpen) {
  const auto bytes = Pattern(10);
  EXPECT_EQ(utility::WriteFile(Path("no-folder/f"), bytes.data(), bytes.size()), 1);
  fs::create_directory(Path("folder"));
  // A folder as destination gives the same code as a missing parent folder, and it must survive
  // the attempt.
  EXPECT_EQ(utility::WriteFile(Path("folder"), bytes.data(), bytes.size()), 1);
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_EQ(Entries(), 1u);
}

// Files may not grow past `limit` bytes while it lives: writes beyond it come up short.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // SIGXFSZ ends the process by default. It is ignored before the limit drops, so an oversized
    // write returns to the caller instead of killing the test run.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    // Lowering the soft limit alone lets the destructor raise it again without privileges.
    lowered.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(FileTest, ShortWriteLeavesTheDestinationAsItWas) {
  const auto old_bytes = Pattern(1000, 7);
  Put(Path("f"), old_bytes);
  const auto bytes = Pattern(40000);
  int result = 0;
  {
    // The limit holds for the whole process, so the scope ends before the checks run. 20000 lies
    // between the 1000 old bytes and the 40000 new ones: the write starts but cannot finish.
    FileSizeLimit limit(20000);
    result = utility::WriteFile(Path("f"), bytes.data(), bytes.size());
  }
  EXPECT_EQ(result, 2);
  EXPECT_EQ(utility::ReadFile(Path("f")), old_bytes);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileTest, CopyFileIfDifferent) {
  const auto bytes = Pattern(50000);
  Put(Path("src"), bytes);
  EXPECT_EQ(utility::CopyFileIfDifferent(Path("src"), Path("dst")), 0);
  EXPECT_EQ(utility::ReadFile(Path("dst")), bytes);

  // Equal lengths force a comparison of contents; a check of sizes alone would skip this copy.
  Put(Path("dst"), Pattern(50000, 1));  // same length, other bytes
  EXPECT_EQ(utility::CopyFileIfDifferent(Path("src"), Path("dst")), 0);
  EXPECT_EQ(utility::ReadFile(Path("dst")), bytes);

  EXPECT_EQ(utility::CopyFileIfDifferent(Path("src"), Path("no-folder/dst")), 1);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileTest, CopyOntoIdenticalDestinationDoesNotTouchIt) {
  const auto bytes = Pattern(3000);
  Put(Path("src"), bytes);
  Put(Path("dst"), bytes);
  // Backdating by a day makes a rewrite visible, since it would set the time to now.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(Path("dst"), old_time);
  struct stat before {};
  ASSERT_EQ(::stat(Path("dst").c_str(), &before), 0);

  EXPECT_EQ(utility::CopyFileIfDifferent(Path("src"), Path("dst")), 0);
  struct stat after {};
  ASSERT_EQ(::stat(Path("dst").c_str(), &after), 0);
  EXPECT_EQ(fs::last_write_time(Path("dst")), old_time);
  // The inode is compared as well, because replacing the file by a rename would give the path a
  // new one even if the time were carried over.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FileTest, CopyFromEmptyOrMissingSourceFails) {
  const auto bytes = Pattern(100);
  Put(Path("dst"), bytes);
  Put(Path("empty"), {});
  // Unlike WriteFile, which accepts zero bytes, a copy refuses an empty source, so the destination
  // is not wiped.
  EXPECT_EQ(utility::CopyFileIfDifferent(Path("empty"), Path("dst")), 1);
  EXPECT_EQ(utility::CopyFileIfDifferent(Path("missing"), Path("dst")), 1);
  EXPECT_EQ(utility::ReadFile(Path("dst")), bytes);
}

}  // namespace
