#pragma once
// A minimal owner of pending-request tables for the tests of the tables themselves: an I/O
// context, an optional recursive mutex, a sequence counter, a virtual Disconnect that
// cancels every table in declaration order, and two small response records.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/enable_shared_from_this.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "client/client_lock.h"
#include "client/error.h"
#include "client/pending_requests_typed.h"

namespace quarvex::client::testing {

// A response with one number, like most records of the protocol.
struct TOKENRESPONSE {
  explicit TOKENRESPONSE(const Error& error) : error(error) {}
  explicit TOKENRESPONSE(uint64_t token) : error(0, std::string()), token(token) {}

  Error error;
  uint64_t token = 0;
};

// A response with lists, so that copies into the promise and the hand-over are deep.
struct NAMESRESPONSE {
  explicit NAMESRESPONSE(const Error& error) : error(error) {}
  explicit NAMESRESPONSE(std::vector<std::string> names) : error(0, std::string()), names(std::move(names)) {}

  Error error;
  std::vector<std::string> names;
};

class StandInClient : public boost::enable_shared_from_this<StandInClient> {
 public:
  template <typename T>
  using Table = PendingRequests<T, StandInClient>;

  StandInClient(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex)
      : io_context_(io_context), mutex_(mutex) {}

  virtual ~StandInClient() {
    {
      ClientLock lock(mutex_);
      destroying_ = true;
    }
    CancelTables();
  }

  virtual void Disconnect() {
    ClientLock lock(mutex_);
    ++disconnects_;
    if (!destroying_) CancelTables();
  }

  // The calling order of a request operation: under the client's mutex, "send" (take the next
  // sequence number), then register; while the client is being destroyed, complete at once.
  template <typename T>
  boost::unique_future<T> Request(Table<T>& table) {
    ClientLock lock(mutex_);
    if (destroying_) return Table<T>::CreateCancelled();
    return table.Create(++sequence_);
  }

  template <typename T>
  boost::weak_ptr<ConnectionBlock> Request(Table<T>& table, const typename Table<T>::Callback& callback) {
    ClientLock lock(mutex_);
    if (destroying_) return Table<T>::CreateCancelledWithCallback(callback);
    return table.CreateWithCallback(++sequence_, callback);
  }

  int Disconnects() const { return disconnects_; }
  uint16_t Sequence() const { return sequence_; }

  boost::asio::io_context& io_context_;
  boost::shared_ptr<std::recursive_mutex> mutex_;

 private:
  void CancelTables() {
    ClientLock lock(mutex_);
    tokenrequests_.CancelAll();
    namesrequests_.CancelAll();
    othertokenrequests_.CancelAll();
    shortrequests_.CancelAll();
  }

  bool destroying_ = false;
  int disconnects_ = 0;
  uint16_t sequence_ = 0;

 public:
  Table<TOKENRESPONSE> tokenrequests_{10, this};
  Table<NAMESRESPONSE> namesrequests_{10, this};
  // A second table of the same response type, as the stream-control requests have.
  Table<TOKENRESPONSE> othertokenrequests_{10, this};
  // Expires as soon as the I/O context runs.
  Table<TOKENRESPONSE> shortrequests_{0, this};
};

}  // namespace quarvex::client::testing
