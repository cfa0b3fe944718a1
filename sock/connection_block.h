#pragma once
// The one-shot guard of a connect attempt and the caller's cancellable handle to it.

#include <atomic>
#include <cstdint>
#include <thread>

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

  // Runs `completion` when the attempt is still due and was not cancelled: for exactly one
  // caller, with the due flag already clear and no lock held (its owner may take a lock of its
  // own in it that a thread calling CancelConnect holds). False when it did not run. Until it
  // returns, other threads still see the attempt pending (IsConnectPending); the thread that
  // runs it does not, unless the completion re-arms the block.
  template <typename Completion>
  bool Deliver(Completion&& completion) {
    if (!Claim()) return false;
    deliverer_.store(std::this_thread::get_id());
    struct End {
      ConnectionBlock& block;
      ~End() {
        block.deliverer_.store(std::thread::id());
        block.connected_.fetch_and(static_cast<uint8_t>(~kDelivering));
      }
    } end{*this};
    completion();
    return true;
  }

  // Makes the completion due again for a further step of the owner's (the protocol client's
  // upgrade), unless the attempt was cancelled: checked and set in one step, so that a cancel
  // at any time keeps the further step's outcome from being delivered. False when cancelled.
  bool Rearm();
  void Cancel() { connected_.fetch_or(kCancelled); }

  // The completion is still due: clear from the moment its delivery begins (unless re-armed)
  // and after a cancel.
  bool IsDue() const;
  // Due, or being delivered on another thread, and not cancelled.
  bool IsPending() const;

  // Left to the owner's own use: the library never takes it.
  utility::RecursiveMutex mutex_;

 private:
  static constexpr uint8_t kDue = 1;
  static constexpr uint8_t kDelivering = 2;
  static constexpr uint8_t kCancelled = 4;  // never cleared: nothing can undo a cancel

  // Due to delivering, in one step.
  bool Claim();

  // The attempt's whole state in one word, so that a cancel and a re-arm cannot interleave.
  std::atomic<uint8_t> connected_;
  // The thread that runs the completion while it runs: to it the attempt is no longer pending.
  std::atomic<std::thread::id> deliverer_{};
};

// Keeps the completion from running: the work in flight goes on and its result is dropped,
// but no further address is tried. A cancel that comes after delivery began (the completion is
// running, or about to) changes nothing: the completion runs, and the cancel does not wait for
// it. An empty or expired handle does nothing. Never waits on a lock.
void CancelConnect(const boost::weak_ptr<ConnectionBlock>& handle);

// Whether the attempt's outcome is still to come: true from Connect until its completion has
// returned, false once it has returned, from the moment CancelConnect returns, and for an empty
// or expired handle. Inside the completion, on the thread that runs it, false: that outcome is
// no longer to come (other threads still read true until it returns). An owner that re-arms
// the block in its completion (the protocol client, for its upgrade) keeps it pending without
// a gap until the further step's outcome has been delivered or cancelled. Never waits on a lock.
bool IsConnectPending(const boost::weak_ptr<ConnectionBlock>& handle);

}  // namespace sock
