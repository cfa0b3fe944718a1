#include "client/client.h"

#include <type_traits>

#include <boost/smart_ptr/make_shared.hpp>

namespace quarvex::client {

Client::Client(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex)
    : io_context_(io_context),
      mutex_(mutex),
      strand_(boost::asio::make_strand(io_context)),
      socket_(boost::make_shared<sock::TcpSocket>(io_context, &strand_)),
      writebuffer_(boost::make_shared<std::vector<char>>()) {
  // Every request kind of the one list has its table, and the order list names no other.
#define QUARVEX_CHECK_TABLE(number, Request, request, RECORD, shape, reply, timeout) \
  static_assert(std::is_same_v<decltype(request##requests_), PendingRequests<RECORD>>);
  QUARVEX_REQUEST_KINDS(QUARVEX_CHECK_TABLE)
#undef QUARVEX_CHECK_TABLE
#define QUARVEX_COUNT_TABLE(request) +1
  static_assert(0 QUARVEX_PENDING_TABLES(QUARVEX_COUNT_TABLE) == kRequestKinds.size());
#undef QUARVEX_COUNT_TABLE
}

Client::~Client() {
  // From here on a request made from a completion callback completes at once, and a
  // Disconnect from one does nothing: the sweep below already ends every waiting request,
  // and the members it would touch are being destroyed.
  ClientLock lock(mutex_);
  destroying_ = true;
  try {
    CloseConnection();
  } catch (...) {
    // A callback threw; the tables' own destructors end whatever is left.
  }
}

boost::weak_ptr<sock::ConnectionBlock> Client::Connect(const sock::ProxyParams& /*proxyparams*/,
                                                       const std::string& /*host*/, uint16_t /*port*/,
                                                       bool /*upgrade*/, ConnectCallback callback) {
  // STUB: connection set-up, the upgrade handshake and the receive loop are not built yet.
  Disconnect();
  if (callback) callback(boost::system::errc::make_error_code(boost::system::errc::operation_not_supported));
  return {};
}

void Client::Disconnect() {
  ClientLock lock(mutex_);
  if (destroying_) return;
  CloseConnection();
}

void Client::CloseConnection() {
  ClientLock lock(mutex_);
#define QUARVEX_CANCEL_TABLE(request) request##requests_.CancelAll();
  QUARVEX_PENDING_TABLES(QUARVEX_CANCEL_TABLE)
#undef QUARVEX_CANCEL_TABLE
  boost::system::error_code ignored;
  socket_->GetSocket().close(ignored);
  readbuffer_.consume(readbuffer_.size());
  writequeue_.clear();
  writebuffer_ = boost::make_shared<std::vector<char>>();
}

void Client::MessageReceived(quarvex::Message, uint32_t) {}

size_t Client::GetNumPendingControlStreams() const {
  return controlstreamrequests_.Size() + controlstream2requests_.Size() + controlstream3requests_.Size() +
         controlstream4requests_.Size();
}

}  // namespace quarvex::client
