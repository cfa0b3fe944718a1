#include "client/client.h"

#include <exception>
#include <type_traits>

#include <boost/smart_ptr/make_shared.hpp>

#include "client/session.h"

namespace quarvex::client {

Client::Client(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex)
    : io_context_(io_context),
      mutex_(mutex),
      strand_(boost::asio::make_strand(io_context)),
      session_(boost::make_shared<Session>(io_context, strand_)) {
  // Every request kind of the one list has its table, and the order list names no other.
#define QUARVEX_CHECK_TABLE(number, Request, request, RECORD, shape, reply, timeout) \
  static_assert(std::is_same_v<decltype(request##requests_), PendingRequests<RECORD>>);
  QUARVEX_REQUEST_KINDS(QUARVEX_CHECK_TABLE)
#undef QUARVEX_CHECK_TABLE
#define QUARVEX_COUNT_TABLE(request) +1
  static_assert(0 QUARVEX_PENDING_TABLES(QUARVEX_COUNT_TABLE) == kRequestKinds.size());
#undef QUARVEX_COUNT_TABLE
}

Client::~Client() { BeginDestruction(); }

void Client::BeginDestruction() noexcept {
  // From here on a request made from a completion callback completes at once, and a
  // Disconnect or Connect from one starts nothing: the sweep below already ends every
  // waiting request, and the object is on its way out.
  try {
    ClientLock lock(mutex_);
    if (destroying_) return;
    destroying_ = true;
    CloseConnection();
  } catch (...) {
    // A callback threw; the tables' own destructors end whatever is left.
  }
}

void Client::Disconnect() {
  ClientLock lock(mutex_);
  if (destroying_) return;
  CloseConnection();
}

void Client::CloseConnection() {
  ClientLock lock(mutex_);
  // The session of this call: a callback of the sweep may connect a new one, which is not
  // this call's to end.
  const boost::shared_ptr<Session> session = session_;
  // A callback that throws ends only its own request: the sweep goes on with the rest of its
  // table and every later one, the session ends, and the first exception is passed on after.
  // A table that fails without giving up an entry is left to its requests' time-outs.
  std::exception_ptr failure;
  const auto cancel = [&failure](PendingTable& table) {
    while (true) {
      const size_t before = table.Size();
      try {
        table.CancelAll();
        return;
      } catch (...) {
        if (!failure) failure = std::current_exception();
        if (table.Size() >= before) return;
      }
    }
  };
  {
    struct Sweep {
      int& depth;
      ~Sweep() { --depth; }
    } sweep{++sweeping_};
#define QUARVEX_CANCEL_TABLE(request) cancel(request##requests_);
    QUARVEX_PENDING_TABLES(QUARVEX_CANCEL_TABLE)
#undef QUARVEX_CANCEL_TABLE
  }
  session->ended = true;
  session->connecting = false;
  session->DropQueue();
  StopStallWatch(*session);
  // Closed on the strand, where the session's reads and writes run; an operation in flight
  // completes with operation_aborted.
  session->socket->Close();
  if (failure) std::rethrow_exception(failure);
}

void Client::MessageReceived(quarvex::Message, uint32_t) {}

size_t Client::GetNumPendingControlStreams() const {
  ClientLock lock(mutex_);
  return controlstreamrequests_.Size() + controlstream2requests_.Size() + controlstream3requests_.Size() +
         controlstream4requests_.Size();
}

}  // namespace quarvex::client
