#pragma once
// The libraries' recursive member lock.

#include <mutex>

namespace utility {

class RecursiveMutex {
 public:
  // The debug name spells owner and member ("librecorder::File::mutex_"); it is not kept.
  explicit RecursiveMutex(const char* /*name*/ = nullptr) {}
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace utility
