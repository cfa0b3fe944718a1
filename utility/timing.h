#pragma once
// Sleeping and a scoped timer that reports blocks that took too long.

#include <chrono>
#include <cstdint>
#include <string>

namespace utility {

// Blocks the calling thread for `milliseconds`.
void Sleep(uint32_t milliseconds);

// Prints "<name> <elapsed microseconds>" to standard output when stopped (or destroyed)
// after at least `threshold` microseconds; prints at most once.
class ScopedTimer {
 public:
  ScopedTimer(std::string name, uint64_t threshold);
  ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  // Below the threshold nothing is printed and the timer keeps running from the same start.
  void Stop();

 private:
  std::string name_;
  uint64_t threshold_;
  std::chrono::steady_clock::time_point start_;
  bool active_ = true;
};

}  // namespace utility
