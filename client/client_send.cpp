// The send path: frames numbered by the sequence counter, collected in the current session's
// queue; the write pump on the strand sends the whole queue as one write, so that frames made
// while a write is in flight go out together with the next one. The pump writes piece by piece
// and counts what the socket accepted, so that only what the peer has not taken, behind the
// frame at the head of the line, counts against the session's bound.
#include <cstdint>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "client/client.h"
#include "client/message_header.h"
#include "client/session.h"

namespace quarvex::client {

void Client::AppendFrame(quarvex::Message message, const uint8_t* payload, size_t size) {
  ++sequence_;
  if (!Admit(MessageHeader::kSize + size)) return;
  const MessageHeader header(static_cast<uint32_t>(size), false, false, message, sequence_);
  const auto bytes = header.Encode();
  std::vector<char>& queue = session_->writequeue;
  queue.insert(queue.end(), reinterpret_cast<const char*>(bytes.data()),
               reinterpret_cast<const char*>(bytes.data()) + bytes.size());
  if (size != 0) queue.insert(queue.end(), reinterpret_cast<const char*>(payload), reinterpret_cast<const char*>(payload) + size);
  QueueWrite(session_);
}

bool Client::Admit(size_t size) {
  const boost::shared_ptr<Session>& session = session_;
  // Nothing more is written on a session whose write failed: its frames are not kept.
  if (session->writefailed) return false;
  // At the head of the line a frame of any size goes out: only what waits behind the head is
  // bounded, so a peer that reads takes a large frame and what follows it alike.
  if (session->Untaken() == 0 || (size <= kMaxQueuedBytes && session->BehindHead() <= kMaxQueuedBytes - size)) {
    session->Admitted(size);
    return true;
  }
  OverflowSession(session);
  return false;
}

void Client::OverflowSession(const boost::shared_ptr<Session>& session) {
  // The peer does not take what it is sent (or the connect never ends): the session fails as
  // a failed write does, and its memory goes at once. Its requests end with code 10 once the
  // request that passed the bound is registered, from the strand.
  session->writefailed = true;
  std::vector<char>().swap(session->writequeue);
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
  // The pieces' total, saturated: whatever passes the bound fails alike.
  size_t total = 0;
  for (const size_t piece : {size1, data2 ? size2 : 0, data3 ? size3 : 0, data4 ? size4 : 0}) {
    total = piece > SIZE_MAX - total ? SIZE_MAX : total + piece;
  }
  if (!Admit(total)) return;
  std::vector<char>& queue = session_->writequeue;
  queue.insert(queue.end(), data1, data1 + size1);
  if (data2) queue.insert(queue.end(), data2, data2 + size2);
  if (data3) queue.insert(queue.end(), data3, data3 + size3);
  if (data4) queue.insert(queue.end(), data4, data4 + size4);
  if (!queue.empty()) QueueWrite(session_);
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
  if (session->writefailed) {
    session->writebuffer.clear();
    session->writetaken = 0;
    session->writing = false;
    return;
  }
  auto& socket = session->socket->GetSocket();
  while (true) {
    // The write in flight is done: the queue becomes the next one.
    if (session->writetaken == session->writebuffer.size()) {
      session->writebuffer.clear();
      session->writetaken = 0;
      session->writebuffer.swap(session->writequeue);
      if (session->writebuffer.empty()) {
        session->writing = false;
        return;
      }
    }
    // Once connected the socket is non-blocking: the bytes usually leave in place, which saves
    // the reactor a turn for the write's completion. What the socket does not take is written
    // asynchronously.
    if (!socket.non_blocking()) break;
    boost::system::error_code error;
    const size_t sent = socket.write_some(boost::asio::buffer(session->writebuffer) + session->writetaken, error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) break;
    if (error) {
      FailWrite(session);
      return;
    }
    session->writetaken += sent;
    session->Taken(sent);
    byteswritten_ += sent;
    if (session->writetaken < session->writebuffer.size()) break;
  }
  const boost::shared_ptr<Client> self = shared_from_this();
  // Piece by piece rather than one composed write: each completion counts what the peer took.
  socket.async_write_some(boost::asio::buffer(session->writebuffer) + session->writetaken,
                          boost::asio::bind_executor(strand_, [self, session](const boost::system::error_code& error,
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
  // The count and the bound see the same bytes as taken.
  session->writetaken += size;
  session->Taken(size);
  byteswritten_ += size;
  StartWrite(session);
}

void Client::FailWrite(const boost::shared_ptr<Session>& session) {
  // The failed bytes are dropped and nothing more is written on this session.
  session->writing = false;
  session->writefailed = true;
  session->writebuffer.clear();
  session->writetaken = 0;
  session->writequeue.clear();
  boost::system::error_code ignored;
  session->socket->GetSocket().close(ignored);
  RaiseDisconnected(session);
}

}  // namespace quarvex::client
