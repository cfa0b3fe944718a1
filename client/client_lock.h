#pragma once
// Holds the client's optional recursive mutex for one scope; a client made without a mutex
// locks nothing and must then be used only on the thread that runs its I/O context.

#include <mutex>

#include <boost/smart_ptr/shared_ptr.hpp>

namespace quarvex::client {

class ClientLock {
 public:
  explicit ClientLock(const boost::shared_ptr<std::recursive_mutex>& mutex) : mutex_(mutex.get()) {
    if (mutex_) mutex_->lock();
  }
  ~ClientLock() {
    if (mutex_) mutex_->unlock();
  }
  ClientLock(const ClientLock&) = delete;
  ClientLock& operator=(const ClientLock&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

}  // namespace quarvex::client
