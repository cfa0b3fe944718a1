/*
 * Ties each request's registration to its end. Create and CreateWithCallback put an entry into the
 * table, where Add starts its timer; Set boxes a received record and posts it, and once the I/O
 * context runs that post, the table takes the entry out and hands it the box's content through
 * Complete. A time-out or a cancellation ends the entry through Fail instead. The content travels
 * as an untyped pointer, which is sound because box and entry belong to the same PendingRequests
 * and so agree on T.
 */
#pragma once
// The typed ends of the pending tables (pending_requests.h): an entry's promise or callback
// and the box that carries a response through the I/O context. Included only where tables
// are provided: pending_tables_*.cpp for the client's own, and the tests' own owners.

#include <new>
#include <utility>

#include <boost/asio/recycling_allocator.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "client/pending_requests.h"

namespace quarvex::client {

template <typename T, typename Owner>
struct PendingRequests<T, Owner>::FutureEntry final : PendingEntry {
  FutureEntry(boost::asio::io_context& io_context, uint16_t sequence, int32_t timeout)
      : PendingEntry(io_context, sequence, timeout) {}
  // Moves the record out of the box, which then holds only a moved-from T until it is destroyed. A
  // promise takes one value, so this relies on the table removing the entry before completing it.
  void Complete(void* response) override { promise_.set_value(std::move(*static_cast<T*>(response))); }
  void Fail(const Error& error) override { promise_.set_value(T(error)); }

  boost::promise<T> promise_;
};

template <typename T, typename Owner>
struct PendingRequests<T, Owner>::CallbackEntry final : PendingEntry {
  CallbackEntry(boost::asio::io_context& io_context, uint16_t sequence, int32_t timeout, const Callback& callback,
                const boost::shared_ptr<ConnectionBlock>& connectionblock)
      : PendingEntry(io_context, sequence, timeout), callback_(callback), connectionblock_(connectionblock) {}
  void Complete(void* response) override {
    ApplyCallbackRule(callback_, connectionblock_.get(), starttime_, *static_cast<const T*>(response));
  }
  void Fail(const Error& error) override {
    // Tested here as well because T(error) is built before ApplyCallbackRule can look at the
    // callback; an empty one thus costs no record.
    if (callback_) ApplyCallbackRule(callback_, connectionblock_.get(), starttime_, T(error));
  }

  Callback callback_;
  // The lasting owner of the block: callers get only a weak pointer, which expires once the entry
  // is gone.
  boost::shared_ptr<ConnectionBlock> connectionblock_;
};

// A response on its way; its memory comes from the I/O thread's recycling cache, as the
// posted completion's own does.
template <typename T, typename Owner>
class PendingRequests<T, Owner>::Box final : public PostedResponse {
 public:
  static PostedResponsePtr Make(T&& response) {
    boost::asio::recycling_allocator<Box> allocator;
    Box* box = allocator.allocate(1);
    try {
      ::new (static_cast<void*>(box)) Box(std::move(response));
    } catch (...) {
      // The move constructor threw, so no Box exists: only the raw memory is given back, without a
      // destructor call.
      allocator.deallocate(box, 1);
      throw;
    }
    return PostedResponsePtr(box);
  }
  void* Get() override { return &response_; }
  // Ends the object before freeing its memory, with the type and count that Make allocated;
  // nothing may touch the box afterwards.
  void Destroy() override {
    boost::asio::recycling_allocator<Box> allocator;
    this->~Box();
    allocator.deallocate(this, 1);
  }

 private:
  explicit Box(T&& response) : response_(std::move(response)) {}
  ~Box() = default;

  T response_;
};

template <typename T, typename Owner>
boost::unique_future<T> PendingRequests<T, Owner>::Create(uint16_t sequence) {
  if (!Registrable()) return CreateCancelled();
  auto entry = std::make_unique<FutureEntry>(Context(), sequence, GetTimeout());
  // Taken before Add, which moves the entry away and leaves `entry` null.
  boost::unique_future<T> future = entry->promise_.get_future();
  Add(std::move(entry));
  return future;
}

template <typename T, typename Owner>
boost::weak_ptr<ConnectionBlock> PendingRequests<T, Owner>::CreateWithCallback(uint16_t sequence,
                                                                              const Callback& callback) {
  if (!Registrable()) return CreateCancelledWithCallback(callback);
  boost::shared_ptr<ConnectionBlock> connectionblock = boost::make_shared<ConnectionBlock>(true);
  Add(std::make_unique<CallbackEntry>(Context(), sequence, GetTimeout(), callback, connectionblock));
  return connectionblock;
}

template <typename T, typename Owner>
boost::unique_future<T> PendingRequests<T, Owner>::CreateCancelled() {
  boost::promise<T> promise;
  promise.set_value(CancelledResponse<T>());
  return promise.get_future();
}

template <typename T, typename Owner>
boost::weak_ptr<ConnectionBlock> PendingRequests<T, Owner>::CreateCancelledWithCallback(const Callback& callback) {
  boost::shared_ptr<ConnectionBlock> connectionblock = boost::make_shared<ConnectionBlock>(true);
  // Runs the callback on the calling thread before returning. The local pointer is the block's
  // only owner, so the handle the caller receives has already expired.
  ApplyCallbackRule(callback, connectionblock.get(), std::chrono::steady_clock::now(), CancelledResponse<T>());
  return connectionblock;
}

template <typename T, typename Owner>
void PendingRequests<T, Owner>::Set(uint16_t sequence, T response) {
  // The box owns the record before Post is called, so if Post throws, the record is destroyed with
  // it.
  Post(sequence, Box::Make(std::move(response)));
}

// The typed operations of one table.
template <typename T, typename Owner>
struct TableOperations {
  using Table = PendingRequests<T, Owner>;
  boost::unique_future<T> (Table::*create)(uint16_t);
  boost::weak_ptr<ConnectionBlock> (Table::*create_with_callback)(uint16_t, const typename Table::Callback&);
  boost::unique_future<T> (*create_cancelled)();
  boost::weak_ptr<ConnectionBlock> (*create_cancelled_with_callback)(const typename Table::Callback&);
  void (Table::*set)(uint16_t, T);
};

// Names every typed operation of the table of request kind `Kind`; an explicit
// instantiation of it compiles them into its unit.
template <typename Kind, typename Owner>
TableOperations<typename Kind::Response, Owner> ProvideTable() {
  using Table = PendingRequests<typename Kind::Response, Owner>;
  // Taking the addresses is what forces the member definitions to be instantiated; the order must
  // match the fields of TableOperations.
  return {&Table::Create, &Table::CreateWithCallback, &Table::CreateCancelled, &Table::CreateCancelledWithCallback,
          &Table::Set};
}

}  // namespace quarvex::client
