#pragma once
// Guards one step of a test that could deadlock: if the step has not finished when the time is
// up, the watchdog names it and aborts the test program. A deadlocked thread can be neither
// joined nor stopped, so ending the program is the one way to report it instead of hanging the
// run (ctest runs each case as a program of its own).
//
//   {
//     quarvex::test::Watchdog watchdog(std::chrono::seconds(30), "CancelConnect under the client mutex");
//     sock::CancelConnect(handle);
//   }  // finished in time

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace quarvex::test {

class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::string step)
      : thread_([this, limit, step = std::move(step)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (finished_.wait_for(lock, limit, [this] { return done_; })) return;
          std::fprintf(stderr, "watchdog: \"%s\" did not finish within %lld ms: deadlock\n", step.c_str(),
                       static_cast<long long>(limit.count()));
          std::fflush(stderr);
          std::abort();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    finished_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the members it waits on exist
};

}  // namespace quarvex::test
