#pragma once
// One request in flight: the sequence its frame carried, its start time and its time-out
// timer, compiled once; its promise or callback is the small typed part that the table of
// its response record adds (pending_requests.h).

#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>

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

// The one-shot callback rule without its types: under the block's mutex, runs `call` once
// unless the callback ran already or was switched off; the block is spent even when `call`
// throws.
void RunCallbackOnce(ConnectionBlock& connectionblock, void (*call)(void* context), void* context);

// The one-shot callback rule: under the block's mutex, call the callback once with the time
// elapsed since `starttime`, unless it ran already or was switched off. An empty callback
// takes no lock.
template <typename T, typename Callback>
void ApplyCallbackRule(const Callback& callback, ConnectionBlock* connectionblock,
                       std::chrono::steady_clock::time_point starttime, const T& response) {
  if (!callback) return;
  struct Call {
    const Callback& callback;
    std::chrono::steady_clock::time_point starttime;
    const T& response;
  } call{callback, starttime, response};
  RunCallbackOnce(
      *connectionblock,
      [](void* context) {
        const Call& c = *static_cast<const Call*>(context);
        c.callback(std::chrono::steady_clock::now() - c.starttime, c.response);
      },
      &call);
}

// An entry of a pending table. The table takes it out before it completes it, so nothing
// that completion runs can reach it again.
class PendingEntry {
 public:
  // The io_context's own executor: the timer needs no type-erased one.
  using Timer = boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                                  boost::asio::wait_traits<std::chrono::steady_clock>,
                                                  boost::asio::io_context::executor_type>;

  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;
  virtual ~PendingEntry();

  // Ends the request with a received response; `response` points to the table's record
  // type, and the entry may move from it.
  virtual void Complete(void* response) = 0;
  // Ends the request with a response that carries `error` alone (cancelled, timed out).
  virtual void Fail(const Error& error) = 0;

  uint16_t sequence_;
  std::chrono::steady_clock::time_point starttime_;
  Timer timer_;

 protected:
  // Starts the clock; the time-out counts from here on a steady clock, so that a change of
  // the wall clock neither fires nor delays it.
  PendingEntry(boost::asio::io_context& io_context, uint16_t sequence, int32_t timeout);
};

// A received response on its way through the I/O context to its table: the typed part boxes
// the record, the table only hands the box on.
class PostedResponse {
 public:
  virtual void* Get() = 0;
  // Destroys the box and frees its memory.
  virtual void Destroy() = 0;

 protected:
  ~PostedResponse() = default;
};

struct PostedResponseDeleter {
  void operator()(PostedResponse* response) const { response->Destroy(); }
};
using PostedResponsePtr = std::unique_ptr<PostedResponse, PostedResponseDeleter>;

}  // namespace quarvex::client
