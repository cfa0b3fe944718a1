/*
 * Sleeping plus a steady-clock timer whose destructor calls Stop, so leaving the scope reports
 * even without an explicit call.
 */
#include "utility/timing.h"

#include <iostream>
#include <thread>

namespace utility {

void Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ScopedTimer::ScopedTimer(std::string name, uint64_t threshold)
    : name_(std::move(name)), threshold_(threshold), start_(std::chrono::steady_clock::now()) {}

ScopedTimer::~ScopedTimer() { Stop(); }

void ScopedTimer::Stop() {
  const auto now = std::chrono::steady_clock::now();
  if (!active_) return;
  const auto elapsed = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count());
  // Leaves active_ set, so a later Stop or the destructor measures again from start_.
  if (elapsed < threshold_) return;
  std::cout << name_ << ' ' << elapsed << std::endl;
  active_ = false;
}

}  // namespace utility
