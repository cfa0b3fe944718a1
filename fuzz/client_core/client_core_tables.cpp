// Drives random sequences of request creation, responses, time-outs, withdrawn callbacks,
// cancellation, disconnects and destruction against pending-request tables, with callbacks
// that re-enter the client, and checks that every request completes exactly once, by the
// right path and in the right order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "tests/support/stand_in_client/stand_in_client.h"

namespace {

using quarvex::client::ClientLock;
using quarvex::client::ConnectionBlock;
using quarvex::client::testing::NAMESRESPONSE;
using quarvex::client::testing::StandInClient;
using quarvex::client::testing::TOKENRESPONSE;

// Works in every build, whether or not NDEBUG is set. The do/while wrapper makes it one statement,
// so it can stand unbraced after an if, as Completed uses it.
#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

constexpr int kTables = 3;
constexpr uint16_t kSequences = 6;  // few, so that sequences repeat as after a wrap

// Gives each pair of table and sequence its own value, so a reply that reaches the wrong entry
// shows: table 2 with sequence 5 gives 2005, table 1 with sequence 5 gives 1005. This holds while
// sequences stay below 1000.
uint64_t ReplyToken(int table, uint16_t sequence) { return 1000u * static_cast<uint64_t>(table) + sequence; }

// Reads bytes of the input; past its end every read is 0, which ends the run.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return position_ < size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The model's record of one request. Tables 0 and 2 answer through token_future, table 1 through
// names_future; a callback request uses neither and is followed through handle and calls.
struct Request {
  int table;
  uint16_t sequence;
  bool future_style;
  boost::unique_future<TOKENRESPONSE> token_future;
  boost::unique_future<NAMESRESPONSE> names_future;
  // Weak, so that the record does not keep the entry alive: Complete reads an expired handle as an
  // entry that has left its table.
  boost::weak_ptr<ConnectionBlock> handle;
  bool withdrawn = false;  // the callback was switched off before it ran
  int calls = 0;
};

class Run {
 public:
  Run(Input& input, bool with_mutex)
      : input_(input),
        mutex_(with_mutex ? boost::make_shared<std::recursive_mutex>() : nullptr),
        client_(boost::make_shared<StandInClient>(io_, mutex_)) {}

  // Plays steps until the input or the client is gone, then drains everything and checks each
  // request's final state. The restart before each poll is needed because a context that has run
  // out of work stays stopped and would run nothing.
  void Go() {
    while (input_.More() && client_) {
      Step(input_.Byte());
      CheckTables();
    }
    if (client_) {
      Disconnect();
      CheckTables();
      io_.restart();
      io_.poll();
      client_.reset();
    }
    // Also needed when a step already released the client: deliveries may still be queued, and the
    // counts below are right only after they have run.
    io_.restart();
    io_.poll();
    for (size_t i = 0; i < requests_.size(); ++i) {
      CHECK(Complete(i));
      // Complete says only that the entry is gone; this checks the callback itself. It must have
      // run once, or not at all if it was withdrawn or the request has a future instead.
      CHECK(requests_[i]->calls == (requests_[i]->future_style || requests_[i]->withdrawn ? 0 : 1));
      if (requests_[i]->future_style) CheckFuture(*requests_[i]);
    }
  }

 private:
  // Takes two more bytes for table and sequence, whatever the operation, and operations 1 and 7
  // take one more. The bytes 5, 4, 8 mean operation 5 on table 1 with sequence 2.
  void Step(uint8_t op) {
    const int table = input_.Byte() % kTables;
    const auto sequence = static_cast<uint16_t>(input_.Byte() % kSequences);
    switch (op % 10) {
      case 0:
        Create(table, sequence, true, 0);
        break;
      case 1:
        Create(table, sequence, false, input_.Byte());
        break;
      case 2:
        SetReply(table, sequence);
        break;
      case 3:
        io_.restart();
        // Runs at most one handler, so other steps can fall between two queued deliveries.
        io_.poll_one();
        break;
      case 4:
        io_.restart();
        io_.poll();
        break;
      case 5: {
        // The expiry of an entry: disconnects only when it found one waiting.
        const bool waiting = OldestWaiting(table, sequence) >= 0;
        const int before = client_->Disconnects();
        expected_disconnects_ += waiting ? 1 : 0;
        Timeout(table, sequence);
        // Only a lower bound, because a callback that re-enters through Nested can disconnect as
        // well. Run::Disconnect counts those calls, so the next check can be exact.
        CHECK(client_->Disconnects() >= before + (waiting ? 1 : 0));
        CHECK(client_->Disconnects() == expected_disconnects_);
        break;
      }
      case 6: {
        const int before = client_->Disconnects();
        // The expiry handler called as for a cancelled timer; unlike the expiry in operation 5, it
        // must not disconnect.
        if (table == 0) client_->tokenrequests_.Timeout(boost::asio::error::operation_aborted, sequence);
        if (table == 1) client_->namesrequests_.Timeout(boost::asio::error::operation_aborted, sequence);
        if (table == 2) client_->othertokenrequests_.Timeout(boost::asio::error::operation_aborted, sequence);
        CHECK(client_->Disconnects() == before);
        break;
      }
      case 7:
        Withdraw(input_.Byte());
        break;
      case 8:
        if (sequence % 2 == 0) {
          Disconnect();
        } else {
          CancelAll(table);
        }
        break;
      case 9:
        // The last owner lets go; queued deliveries keep the client alive until they ran.
        if (sequence == 0) {
          client_.reset();
        } else {
          io_.restart();
          io_.poll();
        }
        break;
    }
    if (client_) CHECK(client_->Disconnects() == expected_disconnects_);
  }

  // Adds a request straight to a table under a chosen sequence, so several can wait under the same
  // one. The value of nested tells the callback what to do after it has been recorded.
  void Create(int table, uint16_t sequence, bool future_style, uint8_t nested) {
    auto request = std::make_unique<Request>();
    request->table = table;
    request->sequence = sequence;
    request->future_style = future_style;
    const size_t index = requests_.size();
    StandInClient* client = client_.get();
    ClientLock lock(client->mutex_);
    if (future_style) {
      if (table == 0) request->token_future = client->tokenrequests_.Create(sequence);
      if (table == 1) request->names_future = client->namesrequests_.Create(sequence);
      if (table == 2) request->token_future = client->othertokenrequests_.Create(sequence);
      requests_.push_back(std::move(request));
      return;
    }
    // Stored before the entry is made, so that the callback finds its record at index. Until the
    // handle is set the record counts as complete, since an empty weak pointer is expired.
    requests_.push_back(std::move(request));
    // Holds a plain pointer to the client: an owning one, kept by an entry in the client's own
    // table, would keep the client from being destroyed. Completed comes before Nested, so the
    // order checks see the tables before the callback changes them.
    auto on_token = [this, index, client, nested](std::chrono::nanoseconds elapsed, const TOKENRESPONSE& response) {
      Completed(index, elapsed, response.error.code, response.token);
      Nested(client, index, nested);
    };
    auto on_names = [this, index, client, nested](std::chrono::nanoseconds elapsed, const NAMESRESPONSE& response) {
      uint64_t token = 0;
      if (response.error.code == 0) {
        CHECK(response.names.size() == 1);
        // The names reply carries the token as decimal text, so "1004" becomes 1004 and both reply
        // types share the check in Completed.
        token = std::stoull(response.names[0]);
      }
      Completed(index, elapsed, response.error.code, token);
      Nested(client, index, nested);
    };
    boost::weak_ptr<ConnectionBlock> handle;
    if (table == 0) handle = client->tokenrequests_.CreateWithCallback(sequence, on_token);
    if (table == 1) handle = client->namesrequests_.CreateWithCallback(sequence, on_names);
    if (table == 2) handle = client->othertokenrequests_.CreateWithCallback(sequence, on_token);
    requests_[index]->handle = handle;
  }

  // What a callback does besides recording: re-enter the client in one of several ways. Once
  // the fuzzer has let the client go (it may be being destroyed), only through the client.
  void Nested(StandInClient* client, size_t index, uint8_t nested) {
    // client_ is already null while its last reference is being dropped, so callbacks run by the
    // destruction take the other branches, which do not touch client_.
    const bool owned = client_ && client_.get() == client;
    const int table = (nested >> 3) % kTables;
    const auto sequence = static_cast<uint16_t>((nested >> 5) % kSequences);
    switch (nested % 6) {
      case 1:
        if (owned) {
          // The new request gets nested 0, which does nothing, so re-entry by creation ends after
          // one level.
          Create(table, sequence, (nested & 0x80) != 0, 0);
        } else {
          CreateThrough(client, (nested & 0x80) != 0);
        }
        break;
      case 2:
        if (owned) {
          Disconnect();
        } else {
          client->Disconnect();
        }
        break;
      case 3:
        quarvex::client::CancelCallback(requests_[index]->handle);  // its own, while it runs: no effect
        break;
      case 4:
        if (owned) SetReply(table, sequence);
        break;
      default:
        break;
    }
  }

  // A request made the way the client's request operations make it, which refuses (completes
  // at once with code 10) while the client is being destroyed.
  void CreateThrough(StandInClient* client, bool future_style) {
    const size_t index = requests_.size();
    auto request = std::make_unique<Request>();
    request->table = 0;
    request->future_style = future_style;
    requests_.push_back(std::move(request));
    ClientLock lock(client->mutex_);
    // Worked out before the call, because a refused request runs its callback inside Request and
    // Completed reads the record. The lock is held from here until the request is made. The cast
    // wraps 65535 + 1 to 0.
    requests_[index]->sequence = static_cast<uint16_t>(client->Sequence() + 1);
    if (future_style) {
      requests_[index]->token_future = client->Request(client->tokenrequests_);
    } else {
      auto handle = client->Request(client->tokenrequests_,
                                    [this, index](std::chrono::nanoseconds elapsed, const TOKENRESPONSE& response) {
                                      Completed(index, elapsed, response.error.code, response.token);
                                    });
      requests_[index]->handle = handle;
    }
  }

  // Checks one callback against all other requests of its table. It relies on requests_ being in
  // creation order, so a smaller index means an older request.
  void Completed(size_t index, std::chrono::nanoseconds elapsed, uint16_t code, uint64_t token) {
    Request& request = *requests_[index];
    CHECK(!request.withdrawn);
    CHECK(request.calls == 0);
    ++request.calls;
    CHECK(elapsed.count() >= 0);
    CHECK(code == 0 || code == 10 || code == 11);
    if (code == 0) CHECK(token == ReplyToken(request.table, request.sequence));
    // A response or a time-out ends the oldest entry with its sequence; a cancellation
    // ends the newest entry of its table.
    for (size_t other = 0; other < requests_.size(); ++other) {
      if (other == index || requests_[other]->table != request.table || Complete(other)) continue;
      // If requests 2, 5 and 7 wait in a table, a cancellation must reach 7 first: were 5 called
      // while 7 still waits, this would fail.
      if (code == 10) CHECK(other < index);
      if (code != 10 && requests_[other]->sequence == request.sequence) CHECK(other > index);
    }
  }

  // Tells whether a request has left its table, not whether its callback has run: the handle can
  // expire while the delivery is still queued. CheckTables depends on this meaning.
  bool Complete(size_t index) const {
    const Request& request = *requests_[index];
    if (request.future_style) {
      return request.table == 1 ? request.names_future.is_ready() : request.token_future.is_ready();
    }
    return request.calls > 0 || request.handle.expired();
  }

  // Called once per request and only after Complete has held, so get() does not block; get() also
  // uses the future up. An empty list of names in a successful reply makes at() throw, which ends
  // the run as a failure.
  void CheckFuture(Request& request) {
    uint16_t code;
    uint64_t token = 0;
    if (request.table == 1) {
      const NAMESRESPONSE response = request.names_future.get();
      code = response.error.code;
      if (code == 0) token = std::stoull(response.names.at(0));
    } else {
      const TOKENRESPONSE response = request.token_future.get();
      code = response.error.code;
      token = response.token;
    }
    CHECK(code == 0 || code == 10 || code == 11);
    if (code == 0) CHECK(token == ReplyToken(request.table, request.sequence));
  }

  // The first match is the oldest, as requests_ is in creation order. Returns its index, or -1
  // when none waits.
  int OldestWaiting(int table, uint16_t sequence) const {
    for (size_t i = 0; i < requests_.size(); ++i) {
      if (requests_[i]->table == table && requests_[i]->sequence == sequence && !Complete(i)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  void Withdraw(uint8_t which) {
    if (requests_.empty()) return;
    Request& request = *requests_[which % requests_.size()];
    if (request.future_style) return;
    // Marked only while the entry is live and uncalled. Once the handle has expired, a queued
    // callback is still due and Go expects it to run; one that has already run keeps its count of
    // 1.
    if (!request.handle.expired() && request.calls == 0) request.withdrawn = true;
    quarvex::client::CancelCallback(request.handle);
  }

  // The sequence may have no entry waiting or several; CheckTables compares the tables with the
  // records afterwards in either case.
  void SetReply(int table, uint16_t sequence) {
    const uint64_t token = ReplyToken(table, sequence);
    if (table == 0) client_->tokenrequests_.Set(sequence, TOKENRESPONSE(token));
    if (table == 1) client_->namesrequests_.Set(sequence, NAMESRESPONSE({std::to_string(token)}));
    if (table == 2) client_->othertokenrequests_.Set(sequence, TOKENRESPONSE(token));
  }

  void Timeout(int table, uint16_t sequence) {
    // A default error code means no error, that is, the timer really expired.
    if (table == 0) client_->tokenrequests_.Timeout({}, sequence);
    if (table == 1) client_->namesrequests_.Timeout({}, sequence);
    if (table == 2) client_->othertokenrequests_.Timeout({}, sequence);
  }

  void Disconnect() {
    // Every call counts, even on a client that is already disconnected, so the client's own count
    // has to rise each time too.
    ++expected_disconnects_;
    client_->Disconnect();
  }

  void CancelAll(int table) {
    if (table == 0) client_->tokenrequests_.CancelAll();
    if (table == 1) client_->namesrequests_.CancelAll();
    if (table == 2) client_->othertokenrequests_.CancelAll();
  }

  // Every request not yet complete is still in its table, and nothing else is.
  void CheckTables() const {
    if (!client_) return;
    size_t waiting[kTables] = {};
    for (size_t i = 0; i < requests_.size(); ++i) {
      if (!Complete(i)) ++waiting[requests_[i]->table];
    }
    CHECK(client_->tokenrequests_.Size() == waiting[0]);
    CHECK(client_->namesrequests_.Size() == waiting[1]);
    CHECK(client_->othertokenrequests_.Size() == waiting[2]);
  }

  Input& input_;
  boost::asio::io_context io_;
  boost::shared_ptr<std::recursive_mutex> mutex_;
  // Held by pointer so that a record keeps its address when a callback creates a request and the
  // vector grows.
  std::vector<std::unique_ptr<Request>> requests_;
  int expected_disconnects_ = 0;
  // Declared last, so it is built after the context and mutex it is given and destroyed first,
  // while the records its callbacks use still exist.
  boost::shared_ptr<StandInClient> client_;
};

}  // namespace

// The low bit of the first byte chooses a client with or without a mutex; the rest are steps. The
// bytes 1, 0, 2, 3 take the mutex and create a future request in table 2 with sequence 3, which
// the closing disconnect in Go must complete.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Input input(data, size);
  const bool with_mutex = (input.Byte() & 1) != 0;
  Run run(input, with_mutex);
  run.Go();
  return 0;
}
