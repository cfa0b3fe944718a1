#pragma once
// A file opened without system buffering: every transfer is whole 4096-byte pages at a
// page-aligned offset, from or into a page-aligned buffer, as an unbuffered Windows handle
// demands. Misaligned requests fail the same way whether or not the file system honours
// O_DIRECT, so code tested on one behaves the same on the other.

#include <cstdint>

namespace platform {

inline constexpr uint64_t kPageSize = 4096;

// Results of a transfer or of setting the file end.
inline constexpr int kIoOk = 0;
inline constexpr int kIoPosition = 1;  // the offset cannot be reached (beyond the signed 64-bit range)
inline constexpr int kIoTransfer = 2;  // the call failed, was misaligned or moved fewer bytes than asked

inline bool IsPageAligned(uint64_t value) { return value % kPageSize == 0; }
inline bool IsPageAligned(const void* address) {
  return reinterpret_cast<uintptr_t>(address) % kPageSize == 0;
}

// Offsets and sizes a transfer may use: aligned, and ending within the signed 64-bit range.
int CheckTransfer(uint64_t offset, const void* buffer, uint64_t size);

class PageFile {
 public:
  PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  virtual ~PageFile() = default;

  // Moves exactly `size` bytes or fails; a transfer cut short is completed or reported.
  virtual int Read(uint64_t offset, void* buffer, uint64_t size) = 0;
  virtual int Write(uint64_t offset, const void* buffer, uint64_t size) = 0;
  // 0 and the size, or an errno value.
  virtual int GetSize(uint64_t& size) = 0;
  // kIoOk, kIoPosition when the size is beyond the signed 64-bit range, kIoTransfer when
  // the end cannot be set.
  virtual int SetSize(uint64_t size) = 0;
  // Extends the file to `size` with its blocks reserved, so that later writes inside it
  // cannot run out of space: kIoOk, kIoPosition, or kIoTransfer when the space is not there.
  virtual int Allocate(uint64_t size) = 0;
  // Makes the file's data and size durable: kIoOk or kIoTransfer.
  virtual int Sync() = 0;
  // Takes an exclusive lock on the file itself without waiting, held by this open file (not by
  // the process) until it is closed, whatever name it was opened by: 0, EAGAIN when another
  // open file holds it, else an errno value.
  virtual int TryLock() = 0;
};

}  // namespace platform
