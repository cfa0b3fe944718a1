#pragma once
// A zeroed, page-aligned, owned buffer for unbuffered transfers. Allocation failure is a
// result, never an exception.

#include <cstdint>
#include <cstring>

#include "librecorder/format.h"
#include "utility/memory.h"

namespace librecorder {

class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      Reset();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  ~AlignedBuffer() { Reset(); }

  // Replaces the buffer with `size` zero bytes (a multiple of the page size); false when the
  // memory cannot be had, leaving the buffer empty.
  bool Allocate(uint64_t size) {
    if (!AllocateUninitialized(size)) return false;
    if (data_ != nullptr) std::memset(data_, 0, static_cast<size_t>(size_));
    return true;
  }
  // The same without zeroing, for a buffer whose bytes are read in before they are used.
  bool AllocateUninitialized(uint64_t size) {
    Reset();
    if (size == 0) return true;
    if (size > SIZE_MAX) return false;
    auto* p = static_cast<uint8_t*>(utility::AlignedAlloc(size, kPageSize));
    if (p == nullptr) return false;
    data_ = p;
    size_ = size;
    return true;
  }
  void Reset() {
    utility::AlignedFree(data_);
    data_ = nullptr;
    size_ = 0;
  }
  void Zero() {
    if (data_ != nullptr) std::memset(data_, 0, static_cast<size_t>(size_));
  }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace librecorder
