// The work of every pending table, compiled once for all record types.
#include "client/pending_requests.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "client/client_lock.h"

namespace quarvex::client {

void RunCallbackOnce(ConnectionBlock& connectionblock, void (*call)(void* context), void* context) {
  std::lock_guard<std::recursive_mutex> lock(connectionblock.mutex_);
  if (!connectionblock.connected_) return;
  // Cleared also when the callback throws, so that it can never run a second time.
  struct Spend {
    bool& connected;
    ~Spend() { connected = false; }
  } spend{connectionblock.connected_};
  call(context);
}

PendingEntry::PendingEntry(boost::asio::io_context& io_context, uint16_t sequence, int32_t timeout)
    : sequence_(sequence), starttime_(std::chrono::steady_clock::now()), timer_(io_context.get_executor()) {
  timer_.expires_after(std::chrono::seconds(timeout));
}

PendingEntry::~PendingEntry() = default;

// The posted hand-over. Its members go in this order so that the response is destroyed
// before the client reference, which may be the client's last.
struct PendingTable::Delivery {
  PendingTable* table;
  boost::shared_ptr<void> client;
  uint16_t sequence;
  PostedResponsePtr response;

  void operator()() { table->Deliver(sequence, *response); }
};

// The wait handler of an entry's timer. It holds the table through a weak reference that
// shares the client's ownership, so it can neither keep the client alive nor reach a table
// whose client is gone or being destroyed.
struct PendingTable::TimeoutHandler {
  boost::weak_ptr<PendingTable> table;
  uint16_t sequence;

  void operator()(const boost::system::error_code& error) const {
    if (error) return;  // cancelled by a response, or its entry destroyed
    if (const boost::shared_ptr<PendingTable> alive = table.lock()) alive->Timeout(error, sequence);
  }
};

PendingTable::~PendingTable() {
  while (!requests_.empty()) {
    const size_t before = requests_.size();
    try {
      CancelAll();
    } catch (...) {
      if (requests_.size() >= before) break;
    }
  }
}

void PendingTable::CancelAll() {
  ClientLock lock(*mutex_);
  if (requests_.empty()) return;
  const Error cancelled(kOperationCancelled, "Operation cancelled");
  while (!requests_.empty()) {
    std::unique_ptr<PendingEntry> entry = std::move(requests_.back());
    requests_.pop_back();
    entry->Fail(cancelled);
  }
}

void PendingTable::Timeout(const boost::system::error_code& error, uint16_t sequence) {
  if (error) return;
  ClientLock lock(*mutex_);
  std::unique_ptr<PendingEntry> entry = TakeOut(sequence);
  if (!entry) return;
  entry->Fail(Error(kOperationTimeout, "Operation timeout"));
  entry.reset();
  hooks_->disconnect(owner_);
}

void PendingTable::Add(std::unique_ptr<PendingEntry> entry) {
  PendingEntry& added = *entry;
  requests_.push_back(std::move(entry));
  added.timer_.async_wait(TimeoutHandler{boost::weak_ptr<PendingTable>(hooks_->weak(owner_), this), added.sequence_});
}

void PendingTable::Post(uint16_t sequence, PostedResponsePtr response) {
  boost::shared_ptr<void> client = hooks_->shared(owner_);
  boost::asio::post(io_context_, Delivery{this, std::move(client), sequence, std::move(response)});
}

void PendingTable::Deliver(uint16_t sequence, PostedResponse& response) {
  ClientLock lock(*mutex_);
  std::unique_ptr<PendingEntry> entry = TakeOut(sequence);
  if (!entry) return;
  entry->Complete(response.Get());
}

std::unique_ptr<PendingEntry> PendingTable::TakeOut(uint16_t sequence) {
  const auto found = std::find_if(requests_.begin(), requests_.end(),
                                  [sequence](const auto& entry) { return entry->sequence_ == sequence; });
  if (found == requests_.end()) return nullptr;
  std::unique_ptr<PendingEntry> entry = std::move(*found);
  entry->timer_.cancel();
  requests_.erase(found);
  return entry;
}

}  // namespace quarvex::client
