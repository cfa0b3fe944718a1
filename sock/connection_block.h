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

  // Delivery begins here: true for exactly one caller while the completion is still due, and
  // the flag is then clear. The completion is called after, with no lock held: its owner may
  // take a lock of its own in it that a thread calling CancelConnect holds.
  bool Claim() { return connected_.exchange(false); }
  // Makes the completion due again for a further step of the owner's (the protocol client's
  // upgrade) unless the attempt was cancelled: a cancel that comes at any time before the
  // owner's own Claim then still keeps its callback from running. False when cancelled.
  bool Rearm();

  // The completion is still due.
  std::atomic<bool> connected_;
  // Set by CancelConnect and never cleared, so that Rearm cannot undo a cancel.
  std::atomic<bool> cancelled_{false};
  // Left to the owner's own use: the library never takes it.
  utility::RecursiveMutex mutex_;
};

// Clears the block's flag so that the completion never runs; the work in flight goes on and its
// result is dropped, but no further address is tried. A cancel that comes after delivery began
// (the completion is running, or about to) changes nothing: the completion runs, and the cancel
// does not wait for it. An empty or expired handle does nothing. Never waits on a lock.
void CancelConnect(const boost::weak_ptr<ConnectionBlock>& handle);

// Whether the completion is still due: false once delivery began, after a cancel, and for an
// empty or expired handle. Never waits on a lock.
bool IsConnectPending(const boost::weak_ptr<ConnectionBlock>& handle);

}  // namespace sock
