#pragma once
// An I/O context run by threads of its own, for the tests of what is promised across threads.
// Join lets the context run out of work and waits for the threads. A test that leaves early
// (a failed assertion) stops the context instead, in the destructor: a thread left joinable
// would end the whole test program, and a connected socket would keep the context running.
// Declare it after what its handlers use, so that it goes first.

#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace quarvex::test {

class IoThreads {
 public:
  explicit IoThreads(boost::asio::io_context& io, int count = 2)
      : io_(io), work_(boost::asio::make_work_guard(io)) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([&io] { io.run(); });
  }
  ~IoThreads() {
    if (threads_.empty()) return;
    io_.stop();
    Join();
  }
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  // Lets the context run out of work, then waits for its threads.
  void Join() {
    work_.reset();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  boost::asio::io_context& io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

}  // namespace quarvex::test
