#pragma once
// The table of the requests in flight of one request kind, whose response record type is T.
// Every entry ends exactly once: by its response (Set, then Handle on the I/O context), by its
// time-out (code 11, then the client disconnects) or by the cancellation of the whole table
// (code 10, on every disconnect and when the client is destroyed).
//
// Owner is the client that holds the table as a member; the table uses its io_context_, its
// optional recursive mutex_, its virtual Disconnect and its weak reference to itself.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/future.hpp>

#include "client/client_lock.h"
#include "client/connection_block.h"
#include "client/pending_request.h"

namespace quarvex::client {

class Client;

template <typename T, typename Owner = Client>
class PendingRequests {
 public:
  using Callback = typename PendingRequest<T>::Callback;

  PendingRequests(int32_t timeout, Owner* client) : timeout_(timeout), client_(client) {}
  PendingRequests(const PendingRequests&) = delete;
  PendingRequests& operator=(const PendingRequests&) = delete;

  ~PendingRequests() {
    // Lets no exception out: a callback that throws ends only its own entry, and the sweep
    // goes on with the rest; it gives up only when a pass makes no progress at all.
    while (!requests_.empty()) {
      const size_t before = requests_.size();
      try {
        CancelAll();
      } catch (...) {
        if (requests_.size() >= before) break;
      }
    }
  }

  // Registers a future-style request whose frame carried `sequence`.
  boost::unique_future<T> Create(uint16_t sequence) {
    if (client_->weak_from_this().expired()) return CreateCancelled();
    const auto starttime = std::chrono::steady_clock::now();
    requests_.push_back(std::make_unique<PendingRequest<T>>(client_->io_context_, sequence, starttime, timeout_));
    PendingRequest<T>& entry = *requests_.back();
    StartTimer(entry);
    return entry.promise_.get_future();
  }

  // Registers a callback-style request; the handle can switch the callback off.
  boost::weak_ptr<ConnectionBlock> CreateWithCallback(uint16_t sequence, const Callback& callback) {
    if (client_->weak_from_this().expired()) return CreateCancelledWithCallback(callback);
    boost::shared_ptr<ConnectionBlock> connectionblock = boost::make_shared<ConnectionBlock>(true);
    const auto starttime = std::chrono::steady_clock::now();
    requests_.push_back(std::make_unique<PendingRequest<T>>(client_->io_context_, sequence, starttime, timeout_,
                                                            callback, connectionblock));
    StartTimer(*requests_.back());
    return connectionblock;
  }

  // A request that can no longer be registered (its client is being destroyed, or no shared
  // pointer holds it, so that its time-out could never run) completes at once with code 10 and
  // leaves no entry. Static: the client may call them when the table itself is already gone.
  static boost::unique_future<T> CreateCancelled() {
    boost::promise<T> promise;
    promise.set_value(CancelledResponse<T>());
    return promise.get_future();
  }

  static boost::weak_ptr<ConnectionBlock> CreateCancelledWithCallback(const Callback& callback) {
    boost::shared_ptr<ConnectionBlock> connectionblock = boost::make_shared<ConnectionBlock>(true);
    const auto starttime = std::chrono::steady_clock::now();
    ApplyCallbackRule(callback, connectionblock.get(), starttime, CancelledResponse<T>());
    return connectionblock;
  }

  // Fails every waiting request with code 10, newest first. A request that a callback adds
  // meanwhile is failed by the same call; the table is empty when it returns.
  void CancelAll() {
    ClientLock lock(client_->mutex_);
    while (!requests_.empty()) {
      std::unique_ptr<PendingRequest<T>> entry = std::move(requests_.back());
      requests_.pop_back();
      const T response = CancelledResponse<T>();
      entry->Complete(response);
    }
  }

  // The time-out of the entry with `sequence`: fails it with code 11 and disconnects the
  // client. Only an entry that was still waiting causes the disconnect: an expiry that lost
  // the race against its response finds nothing and leaves a healthy connection alone.
  void Timeout(const boost::system::error_code& error, uint16_t sequence) {
    if (error) return;
    ClientLock lock(client_->mutex_);
    const T response = TimeoutResponse<T>();
    std::unique_ptr<PendingRequest<T>> entry = TakeOut(sequence);
    if (!entry) return;
    entry->Complete(response);
    entry.reset();
    client_->Disconnect();
  }

  // Hands a received response over: it is delivered only when the I/O context runs the
  // posted completion, which keeps the client alive until then. Throws boost::bad_weak_ptr
  // when no shared pointer holds the client.
  void Set(uint16_t sequence, const T& response) {
    boost::shared_ptr<Owner> client = boost::static_pointer_cast<Owner>(client_->shared_from_this());
    boost::asio::post(client_->io_context_, Delivery{this, std::move(client), sequence, response});
  }

  void SetCompletion(uint16_t sequence, const T& response) {
    ClientLock lock(client_->mutex_);
    Handle(sequence, response);
  }

  // Completes the oldest entry with `sequence`; a response that no entry waits for is dropped.
  void Handle(uint16_t sequence, const T& response) {
    std::unique_ptr<PendingRequest<T>> entry = TakeOut(sequence);
    if (!entry) return;
    entry->Complete(response);
  }

  size_t Size() const { return requests_.size(); }
  int32_t GetTimeout() const { return timeout_; }

 private:
  // The posted hand-over. Its members go in this order so that the response copy is
  // destroyed before the client reference, which may be the client's last.
  struct Delivery {
    PendingRequests* table;
    boost::shared_ptr<Owner> client;
    uint16_t sequence;
    T response;

    void operator()() { table->SetCompletion(sequence, response); }
  };

  // The wait handler of an entry's timer. It holds the table through a weak reference that
  // shares the client's ownership, so it can neither keep the client alive nor reach a table
  // whose client is gone or being destroyed.
  struct TimeoutHandler {
    boost::weak_ptr<PendingRequests> table;
    uint16_t sequence;

    void operator()(const boost::system::error_code& error) const {
      if (error) return;  // cancelled by a response, or its entry destroyed
      if (const boost::shared_ptr<PendingRequests> alive = table.lock()) alive->Timeout(error, sequence);
    }
  };

  void StartTimer(PendingRequest<T>& entry) {
    entry.timer_.async_wait(TimeoutHandler{boost::weak_ptr<PendingRequests>(client_->weak_from_this(), this),
                                           entry.sequence_});
  }

  // Moves the oldest entry with `sequence` out of the table and stops its timer.
  std::unique_ptr<PendingRequest<T>> TakeOut(uint16_t sequence) {
    const auto found = std::find_if(requests_.begin(), requests_.end(),
                                    [sequence](const auto& entry) { return entry->sequence_ == sequence; });
    if (found == requests_.end()) return nullptr;
    std::unique_ptr<PendingRequest<T>> entry = std::move(*found);
    entry->timer_.cancel();
    requests_.erase(found);
    return entry;
  }

  int32_t timeout_;
  Owner* client_;
  std::vector<std::unique_ptr<PendingRequest<T>>> requests_;
};

}  // namespace quarvex::client
