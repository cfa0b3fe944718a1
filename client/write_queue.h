#pragma once
// The bytes of one session that its peer has not taken yet, in order, in blocks of a fixed
// size: a frame is copied once, into the blocks, and every block the socket has wholly taken
// is freed at once, so that what a session holds follows what waits, whatever the size of the
// frames or of the writes. A write hands the socket several blocks at a time.
//
// A write in flight reads the blocks it was given; appending touches only bytes past them
// and never moves a block, so frames may be appended while it is in flight.

#include <array>
#include <cstddef>
#include <deque>
#include <memory>

#include <boost/asio/buffer.hpp>

namespace quarvex::client {

class WriteQueue {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;
  // Blocks handed to one write at most (the socket's own limit of buffers per call).
  static constexpr size_t kGather = 64;

  // Up to kGather buffers over the bytes not taken yet, from the first, as one write takes them.
  class Buffers {
   public:
    const boost::asio::const_buffer* begin() const { return buffers_.data(); }
    const boost::asio::const_buffer* end() const { return buffers_.data() + count_; }
    // The bytes these buffers hold.
    size_t Bytes() const { return bytes_; }

   private:
    friend class WriteQueue;
    std::array<boost::asio::const_buffer, kGather> buffers_;
    size_t count_ = 0;
    size_t bytes_ = 0;
  };

  WriteQueue() = default;
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // The bytes not taken yet.
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // What the blocks hold, taken bytes of the first block and room left in the last included.
  size_t Held() const { return blocks_.size() * kBlockSize; }

  void Append(const char* data, size_t size);
  Buffers Front() const;
  // The socket took `size` bytes from the front.
  void Consume(size_t size);
  // Drops every byte but the first `keep`, which a write in flight may still read, and frees
  // the blocks that held only dropped bytes.
  void Truncate(size_t keep);

 private:
  struct Block {
    std::unique_ptr<char[]> data{new char[kBlockSize]};
    size_t begin = 0;  // taken up to here
    size_t end = 0;    // written up to here
  };

  std::deque<Block> blocks_;
  size_t size_ = 0;
};

}  // namespace quarvex::client
