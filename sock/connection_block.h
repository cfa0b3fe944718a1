#pragma once
// The one-shot guard of a connect attempt and the caller's cancellable handle to it.

#include <atomic>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "utility/recursive_mutex.h"

namespace sock {

class ConnectionBlock {
 public:
  ConnectionBlock();
  explicit ConnectionBlock(bool connected);
  ConnectionBlock(const ConnectionBlock&) = delete;
  ConnectionBlock& operator=(const ConnectionBlock&) = delete;

  // The completion is still due. Tested and cleared under mutex_, which orders delivery
  // against a cancel; the library's own attempt steps read it without mutex_ (its owner may
  // hold a lock of its own around Connect, and the completion takes that lock after mutex_).
  std::atomic<bool> connected_;
  utility::RecursiveMutex mutex_;
};

// Clears the block's flag so that the completion never runs; the work in flight goes on
// and its result is dropped, but no further address is tried. An empty or expired handle does nothing.
void CancelConnect(const boost::weak_ptr<ConnectionBlock>& handle);

bool IsConnectPending(const boost::weak_ptr<ConnectionBlock>& handle);

}  // namespace sock
