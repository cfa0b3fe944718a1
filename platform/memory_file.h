#pragma once
// A page file in memory with the alignment rules of the unbuffered file, for unit tests and
// fuzz targets. Its contents are sparse: pages never written read as zeros, so a file may
// claim a size far beyond the memory it uses. A fault hook can fail chosen transfers, and
// every successful write is logged.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/page_file.h"

namespace platform {

class MemoryFileData {
 public:
  enum class Op { kRead, kWrite, kSetSize, kAllocate, kSync };
  struct Transfer {
    uint64_t offset;
    uint64_t size;
  };
  // Returns true to make the transfer fail with kIoTransfer.
  using Fault = std::function<bool(Op op, uint64_t offset, uint64_t size)>;

  uint64_t size = 0;
  std::map<uint64_t, std::array<uint8_t, kPageSize>> pages;  // by page number
  Fault fault;
  std::vector<Transfer> writes;
  bool locked = false;  // by one of the MemoryFiles open on it

  // Plain byte access for tests, at any offset (no alignment rules).
  void ReadBytes(uint64_t offset, void* out, uint64_t count) const;
  void WriteBytes(uint64_t offset, const void* in, uint64_t count);
  std::vector<uint8_t> ToBytes() const;
  void Assign(const std::vector<uint8_t>& bytes);
};

class MemoryFile final : public PageFile {
 public:
  explicit MemoryFile(std::shared_ptr<MemoryFileData> data) : data_(std::move(data)) {}
  ~MemoryFile() override;

  int Read(uint64_t offset, void* buffer, uint64_t size) override;
  int Write(uint64_t offset, const void* buffer, uint64_t size) override;
  int GetSize(uint64_t& size) override;
  int SetSize(uint64_t size) override;
  int Allocate(uint64_t size) override;
  int Sync() override;
  int TryLock() override;

 private:
  std::shared_ptr<MemoryFileData> data_;
  bool holds_lock_ = false;
};

}  // namespace platform
