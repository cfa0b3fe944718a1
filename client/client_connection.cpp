// Connection set-up, the upgrade handshake and the receive loop.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/completion_condition.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "client/client.h"
#include "client/message_header.h"
#include "client/session.h"

namespace quarvex::client {

namespace {

constexpr std::string_view kUpgradeDelimiter = "\r\n\r\n";
constexpr std::string_view kUpgradeStatusLine = "HTTP/1.1 200 OK";

boost::system::error_code BadMessage() { return boost::system::errc::make_error_code(boost::system::errc::bad_message); }
boost::system::error_code Aborted() {
  return boost::system::errc::make_error_code(boost::system::errc::connection_aborted);
}

// Ends the reply read at the blank line, or as soon as the buffer holds more than a reply may
// have; the handler then finds no delimiter at the end and refuses the reply.
struct UpgradeReplyEnd {
  using iterator = boost::asio::buffers_iterator<boost::asio::streambuf::const_buffers_type>;
  using result_type = std::pair<iterator, bool>;

  const boost::asio::streambuf* buffer;

  result_type operator()(iterator begin, iterator end) const {
    const iterator found = std::search(begin, end, kUpgradeDelimiter.begin(), kUpgradeDelimiter.end());
    if (found != end) return {found + kUpgradeDelimiter.size(), true};
    if (buffer->size() > kMaxUpgradeReply) return {end, true};
    // The last bytes may be the start of a delimiter that the next read completes.
    const auto keep = static_cast<std::ptrdiff_t>(kUpgradeDelimiter.size() - 1);
    return {end - begin > keep ? end - keep : begin, false};
  }
};

// Delivers a connect outcome at most once; sock::CancelConnect may have switched it off. The
// callback runs with no lock held: it may request (taking the client mutex) while another
// thread that holds the client mutex cancels or looks at the connect.
void Deliver(const boost::shared_ptr<sock::ConnectionBlock>& connectionblock, const Client::ConnectCallback& callback,
             const boost::system::error_code& code) {
  connectionblock->Deliver([&] {
    if (callback) callback(code);
  });
}

}  // namespace

}  // namespace quarvex::client

namespace boost::asio {
template <>
struct is_match_condition<quarvex::client::UpgradeReplyEnd> : std::true_type {};
}  // namespace boost::asio

namespace quarvex::client {

boost::weak_ptr<sock::ConnectionBlock> Client::Connect(const sock::ProxyParams& proxyparams, const std::string& host,
                                                       uint16_t port, bool upgrade, ConnectCallback callback) {
  Disconnect();
  const boost::weak_ptr<Client> weak = weak_from_this();
  boost::shared_ptr<Session> session;
  {
    ClientLock lock(mutex_);
    // No shared pointer holds a client that is being destroyed: nothing can be started.
    if (destroying_ || weak.expired()) {
      if (callback) callback(Aborted());
      return {};
    }
    session = boost::make_shared<Session>(io_context_, strand_);
    session->connecting = true;
    session_ = session;
  }
  // The caller may hold the client mutex (a request callback does): the socket library holds
  // no lock while it delivers, so the completion may take the client mutex. A Disconnect in
  // between ends the session, and its completion then reports the connect as aborted.
  return session->socket->Connect(
      proxyparams, host, port,
      [weak, session, host, port, upgrade, callback = std::move(callback)](
          const boost::system::error_code& error, const boost::shared_ptr<sock::ConnectionBlock>& connectionblock) {
        const boost::shared_ptr<Client> client = weak.lock();
        if (!client) {
          if (callback) callback(Aborted());
          return;
        }
        client->HandleSocketConnect(session, host, port, upgrade, callback, error, connectionblock);
      });
}

void Client::HandleSocketConnect(const boost::shared_ptr<Session>& session, const std::string& host, uint16_t port,
                                 bool upgrade, const ConnectCallback& callback, const boost::system::error_code& error,
                                 const boost::shared_ptr<sock::ConnectionBlock>& connectionblock) {
  bool ended = false;
  {
    ClientLock lock(mutex_);
    ended = Ended(session);
  }
  // A connect that Disconnect or a later Connect ended has nothing left to connect.
  if (ended) {
    FailConnect(session, [&] {
      if (callback) callback(Aborted());
    });
    return;
  }
  if (error) {
    FailConnect(session, [&] {
      if (callback) callback(error);
    });
    return;
  }
  if (!upgrade) {
    {
      ClientLock lock(mutex_);
      SetNonBlocking(session);
      OpenSession(session);
      ReceiveBuffered(session);
    }
    if (callback) callback(error);
    return;
  }
  const std::string request =
      "GET /quarvex HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\nUpgrade: quarvex\r\n\r\n";
  boost::system::error_code writeerror;
  boost::asio::write(session->socket->GetSocket(), boost::asio::buffer(request), writeerror);
  if (writeerror) {
    FailConnect(session, [&] {
      if (callback) callback(writeerror);
    });
    return;
  }
  SetNonBlocking(session);
  // The library cleared the flag before calling us: setting it again lets the handshake's
  // outcome be delivered once, unless a cancel came (also one since the library's delivery).
  // The handle reads pending throughout: the library's delivery lasts until we return.
  connectionblock->Rearm();
  const boost::shared_ptr<Client> self = shared_from_this();
  boost::asio::async_read_until(
      session->socket->GetSocket(), session->readbuffer, UpgradeReplyEnd{&session->readbuffer},
      boost::asio::bind_executor(strand_, [self, session, callback, connectionblock](
                                              const boost::system::error_code& readerror, size_t size) {
        self->HandleUpgradeResponse(session, readerror, size, callback, connectionblock);
      }));
}

void Client::HandleUpgradeResponse(const boost::shared_ptr<Session>& session, const boost::system::error_code& error,
                                   size_t size, const ConnectCallback& callback,
                                   const boost::shared_ptr<sock::ConnectionBlock>& connectionblock) {
  bool ended = false;
  bool accepted = false;
  {
    ClientLock lock(mutex_);
    ended = Ended(session);
    if (!ended && !error) {
      const char* data = static_cast<const char*>(session->readbuffer.data().data());
      const std::string_view reply(data, std::min(size, session->readbuffer.size()));
      // Only the status line counts; it ends at the first carriage return or line feed.
      const std::string_view statusline = reply.substr(0, reply.find_first_of("\r\n"));
      accepted = size <= kMaxUpgradeReply && reply.ends_with(kUpgradeDelimiter) && statusline == kUpgradeStatusLine;
      session->readbuffer.consume(reply.size());
    }
  }
  if (ended) {
    FailConnect(session, [&] { Deliver(connectionblock, callback, Aborted()); });
    return;
  }
  if (!accepted) {
    FailConnect(session, [&] { Deliver(connectionblock, callback, BadMessage()); });
    return;
  }
  {
    // What was requested meanwhile goes out behind the upgrade request, after this handler.
    ClientLock lock(mutex_);
    OpenSession(session);
  }
  Deliver(connectionblock, callback, boost::system::error_code());
  // Frames that came with the reply are handled now, without waiting for more bytes.
  ClientLock lock(mutex_);
  ReceiveBuffered(session);
}

void Client::HandleHeader(const boost::shared_ptr<Session>& session, const boost::system::error_code& error) {
  ClientLock lock(mutex_);
  if (error) {
    EndReceiving(session);
    return;
  }
  ReceiveBuffered(session);
}

void Client::HandleBody(const boost::shared_ptr<Session>& session, const boost::system::error_code& error,
                        bool errorflag, bool compressed, quarvex::Message message, uint16_t sequence, uint64_t size) {
  ClientLock lock(mutex_);
  boost::asio::streambuf& buffer = session->readbuffer;
  if (error || session->ended || buffer.size() < size) {
    EndReceiving(session);
    return;
  }
  HandleMessage(errorflag, compressed, message, sequence, static_cast<const char*>(buffer.data().data()),
                static_cast<size_t>(size));
  buffer.consume(std::min<size_t>(size, buffer.size()));
  ReceiveBuffered(session);
}

void Client::ReceiveBuffered(const boost::shared_ptr<Session>& session) {
  boost::asio::streambuf& buffer = session->readbuffer;
  // A callback run by a frame may disconnect or connect again; the loop of the ended session
  // then stops here, as its aborted read would.
  while (true) {
    if (session->ended) {
      EndReceiving(session);
      return;
    }
    if (buffer.size() < MessageHeader::kSize) {
      ReadMore(session, MessageHeader::kSize - buffer.size(), false, false, false, {}, 0, 0);
      return;
    }
    const MessageHeader header =
        *MessageHeader::Decode(static_cast<const uint8_t*>(buffer.data().data()), MessageHeader::kSize);
    buffer.consume(MessageHeader::kSize);
    if (header.size > kMaxFrameBody) {
      buffer.consume(buffer.size());
      Disconnect();
      RaiseDisconnected(session);
      return;
    }
    MessageReceived(header.message, static_cast<uint32_t>(MessageHeader::kSize + header.size));
    if (session->ended) continue;
    if (header.size == 0) {
      HandleMessage(header.GetError(), header.GetCompressed(), header.message, header.sequence, nullptr, 0);
      continue;
    }
    if (buffer.size() < header.size) {
      ReadMore(session, header.size - buffer.size(), true, header.GetError(), header.GetCompressed(), header.message,
               header.sequence, header.size);
      return;
    }
    HandleMessage(header.GetError(), header.GetCompressed(), header.message, header.sequence,
                  static_cast<const char*>(buffer.data().data()), header.size);
    buffer.consume(std::min<size_t>(header.size, buffer.size()));
  }
}

void Client::ReadMore(const boost::shared_ptr<Session>& session, size_t missing, bool body, bool errorflag,
                      bool compressed, quarvex::Message message, uint16_t sequence, uint64_t size) {
  const boost::shared_ptr<Client> self = shared_from_this();
  // At least the missing bytes, and whatever else has arrived (up to a read's worth): frames that
  // follow in the same segments are then handled without a system call each.
  boost::asio::async_read(
      session->socket->GetSocket(), session->readbuffer, boost::asio::transfer_at_least(missing),
      boost::asio::bind_executor(strand_, [self, session, body, errorflag, compressed, message, sequence, size](
                                              const boost::system::error_code& error, size_t) {
        if (body) {
          self->HandleBody(session, error, errorflag, compressed, message, sequence, size);
        } else {
          self->HandleHeader(session, error);
        }
      }));
}

void Client::SetNonBlocking(const boost::shared_ptr<Session>& session) {
  // Only the write pump calls the socket synchronously after this point; it then sends in place
  // what the socket takes at once. A socket that refuses the mode is written asynchronously.
  boost::system::error_code ignored;
  session->socket->GetSocket().non_blocking(true, ignored);
}

void Client::EndReceiving(const boost::shared_ptr<Session>& session) {
  session->readbuffer.consume(session->readbuffer.size());
  RaiseDisconnected(session);
}

bool Client::Ended(const boost::shared_ptr<Session>& session) const {
  // A session whose queue failed while it connected never reports success: the failure ends
  // it from the strand (FailSession).
  return session->ended || session->writefailed || session != session_ || destroying_;
}

void Client::FailConnect(const boost::shared_ptr<Session>& session, const std::function<void()>& report) {
  try {
    ClientLock lock(mutex_);
    // Also a session whose queue failed while it connected: its requests end before the report.
    if (!session->ended && session == session_ && !destroying_) Disconnect();
  } catch (...) {
    // A request callback of the sweep threw: the connect is still reported, then that goes on.
    report();
    throw;
  }
  report();
}

void Client::OpenSession(const boost::shared_ptr<Session>& session) {
  if (Ended(session)) return;
  session->connecting = false;
  if (!session->writequeue.Empty()) QueueWrite(session);
}

void Client::RaiseDisconnected(const boost::shared_ptr<Session>& session) {
  ClientLock lock(mutex_);
  if (session != session_ || session->disconnectedraised || destroying_) return;
  session->disconnectedraised = true;
  Disconnected();
}

}  // namespace quarvex::client
