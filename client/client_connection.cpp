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

namespace quarvex::client {

namespace {

constexpr std::string_view kUpgradeDelimiter = "\r\n\r\n";
constexpr std::string_view kUpgradeStatusLine = "HTTP/1.1 200 OK";

boost::system::error_code BadMessage() { return boost::system::errc::make_error_code(boost::system::errc::bad_message); }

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

// Delivers a connect outcome at most once; sock::CancelConnect may have switched it off.
void Deliver(const boost::shared_ptr<sock::ConnectionBlock>& connectionblock, const Client::ConnectCallback& callback,
             const boost::system::error_code& code) {
  std::lock_guard<utility::RecursiveMutex> lock(connectionblock->mutex_);
  if (!connectionblock->connected_) return;
  connectionblock->connected_ = false;
  if (callback) callback(code);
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
  boost::shared_ptr<sock::TcpSocket> socket;
  uint64_t generation = 0;
  {
    ClientLock lock(mutex_);
    socket_ = boost::make_shared<sock::TcpSocket>(io_context_, &strand_);
    socket = socket_;
    generation = ++generation_;
    disconnectedraised_ = false;
  }
  const boost::weak_ptr<Client> weak = weak_from_this();
  return socket->Connect(
      proxyparams, host, port,
      [weak, generation, host, port, upgrade, callback = std::move(callback)](
          const boost::system::error_code& error, const boost::shared_ptr<sock::ConnectionBlock>& connectionblock) {
        const boost::shared_ptr<Client> client = weak.lock();
        if (!client) {
          if (callback) callback(boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
          return;
        }
        client->HandleSocketConnect(generation, host, port, upgrade, callback, error, connectionblock);
      });
}

void Client::HandleSocketConnect(uint64_t generation, const std::string& host, uint16_t port, bool upgrade,
                                 const ConnectCallback& callback, const boost::system::error_code& error,
                                 const boost::shared_ptr<sock::ConnectionBlock>& connectionblock) {
  if (error) {
    if (callback) callback(error);
    return;
  }
  bool replaced = false;
  {
    // A connect that completes after a later Connect has nothing left to connect.
    ClientLock lock(mutex_);
    replaced = generation != generation_;
  }
  if (replaced) {
    if (callback) callback(boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
    return;
  }
  if (!upgrade) {
    const bool current = StartReceiving(generation, error);
    if (callback) {
      callback(current ? error : boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
    }
    return;
  }
  const std::string request =
      "GET /quarvex HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\nUpgrade: quarvex\r\n\r\n";
  boost::system::error_code writeerror;
  {
    // Checked again in every scope that touches the socket: another thread's Connect may have
    // replaced it since.
    ClientLock lock(mutex_);
    if (generation != generation_) {
      writeerror = boost::system::errc::make_error_code(boost::system::errc::connection_aborted);
    } else {
      boost::asio::write(socket_->GetSocket(), boost::asio::buffer(request), writeerror);
    }
  }
  if (writeerror) {
    if (callback) callback(writeerror);
    return;
  }
  // The library cleared the flag before calling us and holds the block's mutex: setting it
  // again lets the handshake's outcome be delivered once, or cancelled.
  connectionblock->connected_ = true;
  const boost::shared_ptr<Client> self = shared_from_this();
  {
    ClientLock lock(mutex_);
    if (generation == generation_) {
      boost::asio::async_read_until(
          socket_->GetSocket(), readbuffer_, UpgradeReplyEnd{&readbuffer_},
          boost::asio::bind_executor(strand_, [self, generation, callback, connectionblock](
                                                  const boost::system::error_code& readerror, size_t size) {
            self->HandleUpgradeResponse(generation, readerror, size, callback, connectionblock);
          }));
      return;
    }
  }
  Deliver(connectionblock, callback, boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
}

void Client::HandleUpgradeResponse(uint64_t generation, const boost::system::error_code& error, size_t size,
                                   const ConnectCallback& callback,
                                   const boost::shared_ptr<sock::ConnectionBlock>& connectionblock) {
  if (error) {
    Deliver(connectionblock, callback, BadMessage());
    return;
  }
  bool accepted = false;
  {
    ClientLock lock(mutex_);
    if (generation == generation_) {
      const char* data = static_cast<const char*>(readbuffer_.data().data());
      const std::string_view reply(data, std::min(size, readbuffer_.size()));
      // Only the status line counts; it ends at the first carriage return or line feed.
      const std::string_view statusline = reply.substr(0, reply.find_first_of("\r\n"));
      accepted = size <= kMaxUpgradeReply && reply.ends_with(kUpgradeDelimiter) && statusline == kUpgradeStatusLine;
      readbuffer_.consume(reply.size());
    }
  }
  if (!accepted) {
    Deliver(connectionblock, callback, BadMessage());
    return;
  }
  Deliver(connectionblock, callback, boost::system::error_code());
  // Frames that came with the reply are handled now, without waiting for more bytes.
  ClientLock lock(mutex_);
  if (generation == generation_) ReceiveBuffered(generation);
}

bool Client::StartReceiving(uint64_t generation, const boost::system::error_code& error) {
  ClientLock lock(mutex_);
  if (generation != generation_) return false;
  if (error) {
    EndReceiving(generation);
    return true;
  }
  ReceiveBuffered(generation);
  return true;
}

void Client::HandleHeader(uint64_t generation, const boost::system::error_code& error) {
  ClientLock lock(mutex_);
  if (generation != generation_) return;
  if (error) {
    EndReceiving(generation);
    return;
  }
  ReceiveBuffered(generation);
}

void Client::HandleBody(uint64_t generation, const boost::system::error_code& error, bool errorflag, bool compressed,
                        quarvex::Message message, uint16_t sequence, uint64_t size) {
  ClientLock lock(mutex_);
  if (generation != generation_) return;
  if (error || readbuffer_.size() < size) {
    EndReceiving(generation);
    return;
  }
  HandleMessage(errorflag, compressed, message, sequence, static_cast<const char*>(readbuffer_.data().data()),
                static_cast<size_t>(size));
  if (generation != generation_) return;
  readbuffer_.consume(std::min<size_t>(size, readbuffer_.size()));
  ReceiveBuffered(generation);
}

void Client::ReceiveBuffered(uint64_t generation) {
  // A callback run by a frame may disconnect or connect again; the loop then stops here, and
  // the read it starts on a closed socket fails and ends the loop.
  while (generation == generation_) {
    if (readbuffer_.size() < MessageHeader::kSize) {
      ReadMore(generation, MessageHeader::kSize - readbuffer_.size(), false, false, false, {}, 0, 0);
      return;
    }
    const MessageHeader header =
        *MessageHeader::Decode(static_cast<const uint8_t*>(readbuffer_.data().data()), MessageHeader::kSize);
    readbuffer_.consume(MessageHeader::kSize);
    if (header.size > kMaxFrameBody) {
      readbuffer_.consume(readbuffer_.size());
      Disconnect();
      RaiseDisconnected(generation);
      return;
    }
    MessageReceived(header.message, static_cast<uint32_t>(MessageHeader::kSize + header.size));
    if (generation != generation_) return;
    if (header.size == 0) {
      HandleMessage(header.GetError(), header.GetCompressed(), header.message, header.sequence, nullptr, 0);
      continue;
    }
    if (readbuffer_.size() < header.size) {
      ReadMore(generation, header.size - readbuffer_.size(), true, header.GetError(), header.GetCompressed(),
               header.message, header.sequence, header.size);
      return;
    }
    HandleMessage(header.GetError(), header.GetCompressed(), header.message, header.sequence,
                  static_cast<const char*>(readbuffer_.data().data()), header.size);
    if (generation != generation_) return;
    readbuffer_.consume(std::min<size_t>(header.size, readbuffer_.size()));
  }
}

void Client::ReadMore(uint64_t generation, size_t missing, bool body, bool errorflag, bool compressed,
                      quarvex::Message message, uint16_t sequence, uint64_t size) {
  const boost::shared_ptr<Client> self = shared_from_this();
  boost::asio::async_read(
      socket_->GetSocket(), readbuffer_, boost::asio::transfer_exactly(missing),
      boost::asio::bind_executor(strand_, [self, generation, body, errorflag, compressed, message, sequence, size](
                                              const boost::system::error_code& error, size_t) {
        if (body) {
          self->HandleBody(generation, error, errorflag, compressed, message, sequence, size);
        } else {
          self->HandleHeader(generation, error);
        }
      }));
}

void Client::EndReceiving(uint64_t generation) {
  readbuffer_.consume(readbuffer_.size());
  RaiseDisconnected(generation);
}

void Client::RaiseDisconnected(uint64_t generation) {
  ClientLock lock(mutex_);
  if (generation != generation_ || disconnectedraised_ || destroying_) return;
  disconnectedraised_ = true;
  Disconnected();
}

}  // namespace quarvex::client
