#pragma once
// The table of the requests in flight of one request kind, whose response record type is T.
// Every entry ends exactly once: by its response (Set, then Handle on the I/O context), by its
// time-out (code 11, then the client disconnects) or by the cancellation of the whole table
// (code 10, on every disconnect and when the client is destroyed).
//
// Owner is the client that holds the table as a member; the table uses its io_context_, its
// optional recursive mutex_, its virtual Disconnect and its weak reference to itself.
//
// The work of a table (its entries, their timers, the hand-over, the order rules) is one
// class, PendingTable, compiled once; PendingRequests<T> adds only the typed ends: the
// promise or callback of an entry and the box that carries a response to it. Those are
// defined in pending_requests_typed.h, which only the units that provide tables include: the
// client's own tables are provided by pending_tables_*.cpp, so that no other unit compiles
// them again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/future.hpp>

#include "client/connection_block.h"
#include "client/pending_request.h"

namespace quarvex::client {

class Client;

// What a table needs of its owner beyond its I/O context and mutex, bound once per owner type.
struct TableOwnerHooks {
  boost::weak_ptr<void> (*weak)(void* owner);
  // Throws boost::bad_weak_ptr when no shared pointer holds the owner.
  boost::shared_ptr<void> (*shared)(void* owner);
  void (*disconnect)(void* owner);
};

template <typename Owner>
struct TableOwner {
  static boost::weak_ptr<void> Weak(void* owner) { return static_cast<Owner*>(owner)->weak_from_this(); }
  static boost::shared_ptr<void> Shared(void* owner) { return static_cast<Owner*>(owner)->shared_from_this(); }
  static void Disconnect(void* owner) { static_cast<Owner*>(owner)->Disconnect(); }
  static constexpr TableOwnerHooks kHooks{&Weak, &Shared, &Disconnect};
};

class PendingTable {
 public:
  PendingTable(const PendingTable&) = delete;
  PendingTable& operator=(const PendingTable&) = delete;
  // Lets no exception out: a callback that throws ends only its own entry, and the sweep
  // goes on with the rest; it gives up only when a pass makes no progress at all.
  ~PendingTable();

  // Fails every waiting request with code 10, newest first. A request that a callback adds
  // meanwhile is failed by the same call; the table is empty when it returns.
  void CancelAll();

  // The time-out of the entry with `sequence`: fails it with code 11 and disconnects the
  // client. Only an entry that was still waiting causes the disconnect: an expiry that lost
  // the race against its response finds nothing and leaves a healthy connection alone.
  void Timeout(const boost::system::error_code& error, uint16_t sequence);

  size_t Size() const { return requests_.size(); }
  int32_t GetTimeout() const { return timeout_; }

 protected:
  PendingTable(int32_t timeout, void* owner, const TableOwnerHooks& hooks, boost::asio::io_context& io_context,
               const boost::shared_ptr<std::recursive_mutex>& mutex)
      : timeout_(timeout), owner_(owner), hooks_(&hooks), io_context_(io_context), mutex_(&mutex) {}

  // Whether a request can be registered: only while a shared pointer holds the owner, so
  // that its time-out can run.
  bool Registrable() const { return !hooks_->weak(owner_).expired(); }
  boost::asio::io_context& Context() const { return io_context_; }

  // Adds an entry and starts its timer.
  void Add(std::unique_ptr<PendingEntry> entry);

  // Hands a received response over: it is delivered only when the I/O context runs the
  // posted completion, which keeps the client alive until then. Throws boost::bad_weak_ptr
  // when no shared pointer holds the client.
  void Post(uint16_t sequence, PostedResponsePtr response);

 private:
  struct Delivery;
  struct TimeoutHandler;

  // Completes the oldest entry with `sequence`; a response that no entry waits for is dropped.
  void Deliver(uint16_t sequence, PostedResponse& response);
  // Moves the oldest entry with `sequence` out of the table and stops its timer.
  std::unique_ptr<PendingEntry> TakeOut(uint16_t sequence);

  int32_t timeout_;
  void* owner_;
  const TableOwnerHooks* hooks_;
  boost::asio::io_context& io_context_;
  // The owner's member, read at each use; declared before the tables, so it outlives their sweep.
  const boost::shared_ptr<std::recursive_mutex>* mutex_;
  std::vector<std::unique_ptr<PendingEntry>> requests_;
};

template <typename T, typename Owner = Client>
class PendingRequests : public PendingTable {
 public:
  using Callback = std::function<void(std::chrono::nanoseconds, const T&)>;

  PendingRequests(int32_t timeout, Owner* client)
      : PendingTable(timeout, client, TableOwner<Owner>::kHooks, client->io_context_, client->mutex_) {}

  // Registers a future-style request whose frame carried `sequence`.
  boost::unique_future<T> Create(uint16_t sequence);

  // Registers a callback-style request; the handle can switch the callback off.
  boost::weak_ptr<ConnectionBlock> CreateWithCallback(uint16_t sequence, const Callback& callback);

  // A request that can no longer be registered (its client is being destroyed, or no shared
  // pointer holds it, so that its time-out could never run) completes at once with code 10 and
  // leaves no entry. Static: the client may call them when the table itself is already gone.
  static boost::unique_future<T> CreateCancelled();
  static boost::weak_ptr<ConnectionBlock> CreateCancelledWithCallback(const Callback& callback);

  // Hands a received response over (PendingTable::Post); the record is moved, never copied,
  // on its way to the promise or callback.
  void Set(uint16_t sequence, T response);

 private:
  struct FutureEntry;
  struct CallbackEntry;
  class Box;
};

}  // namespace quarvex::client
