#pragma once
// One request in flight: the sequence its frame carried, its start time, its time-out timer,
// its promise and, for a callback-style request, its callback and connection block.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include "client/connection_block.h"
#include "client/error.h"

namespace quarvex::client {

inline constexpr uint16_t kOperationCancelled = 10;
inline constexpr uint16_t kOperationTimeout = 11;

template <typename T>
T CancelledResponse() {
  return T(Error(kOperationCancelled, "Operation cancelled"));
}

template <typename T>
T TimeoutResponse() {
  return T(Error(kOperationTimeout, "Operation timeout"));
}

// The one-shot callback rule: under the block's mutex, call the callback once with the time
// elapsed since `starttime`, unless it ran already or was switched off. An empty callback
// takes no lock.
template <typename T, typename Callback>
void ApplyCallbackRule(const Callback& callback, ConnectionBlock* connectionblock,
                       std::chrono::steady_clock::time_point starttime, const T& response) {
  if (!callback) return;
  std::lock_guard<std::recursive_mutex> lock(connectionblock->mutex_);
  if (!connectionblock->connected_) return;
  // Cleared also when the callback throws, so that it can never run a second time.
  struct Spend {
    bool& connected;
    ~Spend() { connected = false; }
  } spend{connectionblock->connected_};
  callback(std::chrono::steady_clock::now() - starttime, response);
}

template <typename T>
struct PendingRequest {
  using Callback = std::function<void(std::chrono::nanoseconds, const T&)>;

  PendingRequest(boost::asio::io_context& io_context, uint16_t sequence,
                 std::chrono::steady_clock::time_point starttime, int32_t timeout,
                 const Callback& callback, const boost::shared_ptr<ConnectionBlock>& connectionblock)
      : sequence_(sequence),
        starttime_(starttime),
        timer_(io_context),
        callback_(callback),
        connectionblock_(connectionblock) {
    // A steady clock: a change of the wall clock neither fires nor delays a time-out.
    timer_.expires_after(std::chrono::seconds(timeout));
  }

  PendingRequest(boost::asio::io_context& io_context, uint16_t sequence,
                 std::chrono::steady_clock::time_point starttime, int32_t timeout)
      : PendingRequest(io_context, sequence, starttime, timeout, Callback(), nullptr) {}

  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  // Fulfils the promise, then applies the one-shot callback rule. The caller has already
  // taken the entry out of its table, so nothing the callback does can reach it again.
  void Complete(const T& response) {
    promise_.set_value(response);
    ApplyCallbackRule(callback_, connectionblock_.get(), starttime_, response);
  }

  uint16_t sequence_;
  std::chrono::steady_clock::time_point starttime_;
  boost::asio::steady_timer timer_;
  boost::promise<T> promise_;
  Callback callback_;
  boost::shared_ptr<ConnectionBlock> connectionblock_;
};

}  // namespace quarvex::client
