// The send path: frames numbered by the sequence counter, collected in the current session's
// queue; the write pump on the strand hands the socket everything queued, so that frames made
// while a write is in flight go out together with the next one. The pump counts what the socket
// accepted: the queue frees it, and the stall watch sees that the peer reads.
#include <chrono>
#include <cstdint>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

#include "client/client.h"
#include "client/message_header.h"
#include "client/session.h"
#include "platform/socket_queue.h"

namespace quarvex::client {

void Client::AppendFrame(quarvex::Message message, const uint8_t* payload, size_t size) {
  ++sequence_;
  if (!Admit(MessageHeader::kSize + size)) return;
  const MessageHeader header(static_cast<uint32_t>(size), false, false, message, sequence_);
  const auto bytes = header.Encode();
  WriteQueue& queue = session_->writequeue;
  queue.Append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  queue.Append(reinterpret_cast<const char*>(payload), size);
  QueueWrite(session_);
}

bool Client::Admit(size_t size) {
  const boost::shared_ptr<Session>& session = session_;
  // Nothing more is written on a session whose write failed: its frames are not kept.
  if (session->writefailed) return false;
  // Only the memory guard refuses bytes here; a peer that stops reading is found by the stall
  // watch, so one that reads takes frames of any size in any order.
  if (size <= kMaxUntakenBytes && session->writequeue.Size() <= kMaxUntakenBytes - size) return true;
  FailSession(session);
  return false;
}

void Client::FailSession(const boost::shared_ptr<Session>& session) {
  // The session fails as a failed write does, and its memory goes at once (the blocks of a
  // write in flight with its completion). Its requests end with code 10 from the strand: a
  // request that passed the guard is registered by then.
  session->writefailed = true;
  session->DropQueue();
  StopStallWatch(*session);
  session->socket->Close();
  const boost::shared_ptr<Client> self = weak_from_this().lock();
  if (!self) return;
  boost::asio::post(strand_, [self, session] {
    ClientLock lock(self->mutex_);
    if (session == self->session_ && !session->ended && !self->destroying_) self->Disconnect();
    self->RaiseDisconnected(session);
  });
}

void Client::Send(const char* data, size_t size) { Send(data, size, nullptr, 0, nullptr, 0, nullptr, 0); }

void Client::Send(const char* data1, size_t size1, const char* data2, size_t size2) {
  Send(data1, size1, data2, size2, nullptr, 0, nullptr, 0);
}

void Client::Send(const char* data1, size_t size1, const char* data2, size_t size2, const char* data3,
                  size_t size3) {
  Send(data1, size1, data2, size2, data3, size3, nullptr, 0);
}

void Client::Send(const char* data1, size_t size1, const char* data2, size_t size2, const char* data3, size_t size3,
                  const char* data4, size_t size4) {
  ClientLock lock(mutex_);
  if (destroying_) return;
  // The pieces' total, saturated: whatever passes the guard fails alike.
  size_t total = 0;
  for (const size_t piece : {size1, data2 ? size2 : 0, data3 ? size3 : 0, data4 ? size4 : 0}) {
    total = piece > SIZE_MAX - total ? SIZE_MAX : total + piece;
  }
  if (!Admit(total)) return;
  WriteQueue& queue = session_->writequeue;
  queue.Append(data1, size1);
  if (data2) queue.Append(data2, size2);
  if (data3) queue.Append(data3, size3);
  if (data4) queue.Append(data4, size4);
  if (!queue.Empty()) QueueWrite(session_);
}

void Client::QueueWrite(const boost::shared_ptr<Session>& session) {
  // While the session connects, its frames wait: the upgrade request goes first.
  if (session->writing || session->writefailed || session->connecting || destroying_) return;
  // Not owned by a shared pointer (or on its way out): no write can be kept alive.
  const boost::shared_ptr<Client> self = weak_from_this().lock();
  if (!self) return;
  session->writing = true;
  boost::asio::post(strand_, [self, session] {
    ClientLock lock(self->mutex_);
    self->StartWrite(session);
  });
}

void Client::StartWrite(const boost::shared_ptr<Session>& session) {
  session->inflight = 0;
  if (session->writefailed) {
    session->writequeue.Truncate(0);
    session->writing = false;
    return;
  }
  auto& socket = session->socket->GetSocket();
  while (true) {
    if (session->writequeue.Empty()) {
      session->writing = false;
      StopStallWatch(*session);
      return;
    }
    // Once connected the socket is non-blocking: the bytes usually leave in place, which saves
    // the reactor a turn for the write's completion. What the socket does not take is written
    // asynchronously.
    if (!socket.non_blocking()) break;
    boost::system::error_code error;
    const size_t sent = socket.write_some(session->writequeue.Front(), error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) break;
    if (error) {
      FailWrite(session);
      return;
    }
    Took(session, sent);
  }
  const WriteQueue::Buffers buffers = session->writequeue.Front();
  session->inflight = buffers.Bytes();
  WatchStall(session);
  const boost::shared_ptr<Client> self = shared_from_this();
  // Piece by piece rather than one composed write: each completion counts what the peer took.
  socket.async_write_some(buffers, boost::asio::bind_executor(strand_, [self, session](
                                                                          const boost::system::error_code& error,
                                                                          size_t size) {
                            self->HandleWrite(session, error, size);
                          }));
}

void Client::HandleWrite(const boost::shared_ptr<Session>& session, const boost::system::error_code& error,
                         size_t size) {
  ClientLock lock(mutex_);
  if (error) {
    FailWrite(session);
    return;
  }
  session->inflight = 0;
  Took(session, size);
  StartWrite(session);
}

void Client::Took(const boost::shared_ptr<Session>& session, size_t size) {
  session->writequeue.Consume(size);
  byteswritten_ += size;
  if (size == 0 || !session->stallwatched) return;
  session->lastprogress = std::chrono::steady_clock::now();
  // The count the next look compares with grows by what was added, so that acknowledgements
  // made before and after this are still seen.
  if (session->unacked) *session->unacked += size;
}

void Client::FailWrite(const boost::shared_ptr<Session>& session) {
  // The failed bytes are dropped and nothing more is written on this session.
  session->writing = false;
  session->writefailed = true;
  session->inflight = 0;
  session->writequeue.Truncate(0);
  StopStallWatch(*session);
  boost::system::error_code ignored;
  session->socket->GetSocket().close(ignored);
  RaiseDisconnected(session);
}

void Client::SetWriteStallPeriod(std::chrono::steady_clock::duration period) {
  ClientLock lock(mutex_);
  writestallperiod_ = period;
  if (session_->stallwatched) ArmStallCheck(session_, session_->lastprogress + period);
}

void Client::WatchStall(const boost::shared_ptr<Session>& session) {
  // An ended session's last write needs no watch: its socket is closing.
  if (session->stallwatched || session->ended) return;
  session->stallwatched = true;
  session->lastprogress = std::chrono::steady_clock::now();
  session->unacked = platform::UnacknowledgedBytes(session->socket->GetSocket().native_handle());
  ArmStallCheck(session, session->lastprogress + writestallperiod_);
}

void Client::ArmStallCheck(const boost::shared_ptr<Session>& session, std::chrono::steady_clock::time_point due) {
  session->stalltimer.expires_at(due);
  // Weak: a watch must not keep a client or an ended session alive for a whole period.
  const boost::weak_ptr<Client> weakclient = weak_from_this();
  const boost::weak_ptr<Session> weaksession = session;
  session->stalltimer.async_wait(
      boost::asio::bind_executor(strand_, [weakclient, weaksession](const boost::system::error_code& error) {
        if (error) return;
        const boost::shared_ptr<Client> client = weakclient.lock();
        const boost::shared_ptr<Session> session = weaksession.lock();
        if (client && session) client->HandleStallCheck(session);
      }));
}

void Client::HandleStallCheck(const boost::shared_ptr<Session>& session) {
  ClientLock lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // A watch stopped, or stopped and set again, after this check had come due.
  if (!session->stallwatched || session->stalltimer.expiry() > now) return;
  if (session->writefailed || session->ended || session->writequeue.Empty()) {
    StopStallWatch(*session);
    return;
  }
  LookForAcknowledgements(*session, now);
  // A check that came due before a whole period since the last evidence looks again then.
  const auto due = session->lastprogress + writestallperiod_;
  if (now < due) {
    ArmStallCheck(session, due);
    return;
  }
  FailSession(session);
}

void Client::LookForAcknowledgements(Session& session, std::chrono::steady_clock::time_point now) {
  // The socket accepts more only once much of its buffer is free, which a peer that reads
  // slowly may take long to bring about: what it acknowledged counts too, as of this look,
  // the first moment it is known.
  const std::optional<size_t> unacked = platform::UnacknowledgedBytes(session.socket->GetSocket().native_handle());
  if (unacked && session.unacked && *unacked < *session.unacked) session.lastprogress = now;
  session.unacked = unacked;
}

void Client::StopStallWatch(Session& session) {
  if (!session.stallwatched) return;
  session.stallwatched = false;
  session.stalltimer.cancel();
}

}  // namespace quarvex::client
