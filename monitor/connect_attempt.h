#pragma once
// When the reconnect tick starts a new connection attempt (a connect and its subscription).
// An attempt in flight is left alone until it is older than the subscription's own time-out:
// a slow server still gets connected, and it is not made to build its state anew every tick.

#include <chrono>

namespace monitor {

class ConnectAttempt {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kStaleAfter{10};

  // True when no attempt is in flight, or the one in flight is stale.
  bool ShouldStart(Clock::time_point now) const { return !inflight_ || now - started_ >= kStaleAfter; }
  void Started(Clock::time_point now) {
    inflight_ = true;
    subscribing_ = false;
    started_ = now;
  }
  // The connect succeeded: the subscription on its connection is awaited.
  void Subscribing() { subscribing_ = inflight_; }
  // The connect failed, or the subscription was answered (either way), or the connection that
  // carried the subscription dropped.
  void Finished() {
    inflight_ = false;
    subscribing_ = false;
  }
  bool InFlight() const { return inflight_; }
  bool IsSubscribing() const { return subscribing_; }

 private:
  bool inflight_ = false;
  bool subscribing_ = false;
  Clock::time_point started_{};
};

}  // namespace monitor
