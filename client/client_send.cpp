// The send path: frames numbered by the sequence counter, collected in the write buffer or,
// while a write is in flight, in the queue that becomes the next write.
#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include "client/client.h"
#include "client/message_header.h"

namespace quarvex::client {

void Client::AppendFrame(quarvex::Message message, const uint8_t* payload, size_t size) {
  ++sequence_;
  const MessageHeader header(static_cast<uint32_t>(size), false, false, message, sequence_);
  const auto bytes = header.Encode();
  const bool idle = writebuffer_->empty();
  std::vector<char>& target = idle ? *writebuffer_ : writequeue_;
  Append(reinterpret_cast<const char*>(bytes.data()), bytes.size(), target);
  if (size != 0) Append(reinterpret_cast<const char*>(payload), size, target);
  if (idle) StartWrite();
}

void Client::Append(const char* data, size_t size, std::vector<char>& target) {
  target.insert(target.end(), data, data + size);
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
  const bool idle = writebuffer_->empty();
  std::vector<char>& target = idle ? *writebuffer_ : writequeue_;
  Append(data1, size1, target);
  if (data2) Append(data2, size2, target);
  if (data3) Append(data3, size3, target);
  if (data4) Append(data4, size4, target);
  if (idle && !writebuffer_->empty()) StartWrite();
}

void Client::StartWrite() {
  const boost::shared_ptr<Client> self = shared_from_this();
  const boost::shared_ptr<std::vector<char>> buffer = writebuffer_;
  boost::asio::async_write(socket_->GetSocket(), boost::asio::buffer(*buffer),
                           [self, buffer, generation = generation_](const boost::system::error_code& error,
                                                                    size_t size) {
                             self->HandleWrite(generation, buffer, error, size);
                           });
}

void Client::HandleWrite(uint64_t generation, const boost::shared_ptr<std::vector<char>>& buffer,
                         const boost::system::error_code& error, size_t size) {
  if (error) {
    ClientLock lock(mutex_);
    // The socket of a later connection is not this write's to close.
    if (generation != generation_) return;
    boost::system::error_code ignored;
    socket_->GetSocket().close(ignored);
    RaiseDisconnected(generation);
    return;
  }
  byteswritten_ += size;
  ClientLock lock(mutex_);
  // Disconnect gave the pump new buffers; they belong to whatever was sent since.
  if (generation != generation_ || buffer != writebuffer_) return;
  if (buffer->size() == size) {
    buffer->clear();
  } else {
    buffer->erase(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(size));
  }
  if (buffer->empty()) {
    if (writequeue_.empty()) return;
    buffer->swap(writequeue_);
  }
  StartWrite();
}

}  // namespace quarvex::client
