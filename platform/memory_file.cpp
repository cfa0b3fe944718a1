/*
 * Stores a file as a map from page number to 4096-byte page, shared by the MemoryFile objects
 * opened on the same data. A transfer passes the alignment and range check first, then the fault
 * hook, and only then touches the pages, so a refused call leaves the contents as they were.
 * Because absent pages read as zeros, growing changes just the size, while shrinking must erase
 * and clear what lies past the new end.
 */
#include "platform/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

void MemoryFileData::ReadBytes(uint64_t offset, void* out, uint64_t count) const {
  auto* dst = static_cast<uint8_t*>(out);
  while (count > 0) {
    const uint64_t page = offset / kPageSize;
    const uint64_t within = offset % kPageSize;
    // Each piece stops at the page border: 10 bytes at offset 4090 are moved as 6 from page 0,
    // then 4 from the start of page 1.
    const uint64_t n = std::min(count, kPageSize - within);
    const auto it = pages.find(page);
    if (it == pages.end()) {
      std::memset(dst, 0, n);
    } else {
      std::memcpy(dst, it->second.data() + within, n);
    }
    dst += n;
    offset += n;
    count -= n;
  }
}

void MemoryFileData::WriteBytes(uint64_t offset, const void* in, uint64_t count) {
  const auto* src = static_cast<const uint8_t*>(in);
  size = std::max(size, offset + count);
  while (count > 0) {
    const uint64_t page = offset / kPageSize;
    const uint64_t within = offset % kPageSize;
    const uint64_t n = std::min(count, kPageSize - within);
    // A page already present keeps its bytes, so a partial write changes just its own range.
    auto [it, added] = pages.try_emplace(page);
    if (added) it->second.fill(0);
    std::memcpy(it->second.data() + within, src, n);
    src += n;
    offset += n;
    count -= n;
  }
}

std::vector<uint8_t> MemoryFileData::ToBytes() const {
  std::vector<uint8_t> bytes(size);
  ReadBytes(0, bytes.data(), size);
  return bytes;
}

void MemoryFileData::Assign(const std::vector<uint8_t>& bytes) {
  // Old pages must go first, or a shorter new content would leave them behind its end. The hook,
  // the write log and the lock stay.
  pages.clear();
  size = 0;
  WriteBytes(0, bytes.data(), bytes.size());
  size = bytes.size();
}

int MemoryFile::Read(uint64_t offset, void* buffer, uint64_t size) {
  if (const int check = CheckTransfer(offset, buffer, size); check != kIoOk) return check;
  if (data_->fault && data_->fault(MemoryFileData::Op::kRead, offset, size)) return kIoTransfer;
  // Subtracting avoids a wrapping sum. A partial last page cannot be read: with size 5000, 4096
  // bytes at 4096 exceed the 904 left.
  if (offset > data_->size || size > data_->size - offset) return kIoTransfer;  // short read
  data_->ReadBytes(offset, buffer, size);
  return kIoOk;
}

int MemoryFile::Write(uint64_t offset, const void* buffer, uint64_t size) {
  if (const int check = CheckTransfer(offset, buffer, size); check != kIoOk) return check;
  if (data_->fault && data_->fault(MemoryFileData::Op::kWrite, offset, size)) return kIoTransfer;
  data_->WriteBytes(offset, buffer, size);
  data_->writes.push_back({offset, size});
  return kIoOk;
}

int MemoryFile::GetSize(uint64_t& size) {
  size = data_->size;
  return 0;
}

int MemoryFile::SetSize(uint64_t size) {
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return kIoPosition;
  // The hook gets the new size in its offset argument here, but in its size argument from
  // Allocate.
  if (data_->fault && data_->fault(MemoryFileData::Op::kSetSize, size, 0)) return kIoTransfer;
  // Pages beyond the new end are dropped; the page that holds the end loses its tail.
  const uint64_t keep_pages = (size + kPageSize - 1) / kPageSize;
  data_->pages.erase(data_->pages.lower_bound(keep_pages), data_->pages.end());
  // Without this, growing the file again would bring old bytes back. For size 5000, pages 0 and 1
  // stay and page 1 is cleared from byte 904.
  if (size % kPageSize != 0) {
    const auto it = data_->pages.find(size / kPageSize);
    if (it != data_->pages.end()) {
      std::fill(it->second.begin() + static_cast<long>(size % kPageSize), it->second.end(), 0);
    }
  }
  data_->size = size;
  return kIoOk;
}

int MemoryFile::Allocate(uint64_t size) {
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return kIoPosition;
  if (data_->fault && data_->fault(MemoryFileData::Op::kAllocate, 0, size)) return kIoTransfer;
  // Reserved blocks read as zeros, like the pages never written.
  data_->size = std::max(data_->size, size);
  return kIoOk;
}

MemoryFile::~MemoryFile() {
  // An object that failed to get the lock must not release the holder's.
  if (holds_lock_) data_->locked = false;
}

int MemoryFile::TryLock() {
  if (holds_lock_) return 0;
  if (data_->locked) return EAGAIN;
  data_->locked = holds_lock_ = true;
  return 0;
}

int MemoryFile::Sync() {
  return data_->fault && data_->fault(MemoryFileData::Op::kSync, 0, 0) ? kIoTransfer : kIoOk;
}

}  // namespace platform
