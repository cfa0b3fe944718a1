#include "client/write_queue.h"

#include <algorithm>
#include <cstring>

namespace quarvex::client {

void WriteQueue::Append(const char* data, size_t size) {
  while (size != 0) {
    if (blocks_.empty() || blocks_.back().end == kBlockSize) blocks_.emplace_back();
    Block& block = blocks_.back();
    const size_t piece = std::min(size, kBlockSize - block.end);
    std::memcpy(block.data.get() + block.end, data, piece);
    block.end += piece;
    size_ += piece;
    data += piece;
    size -= piece;
  }
}

WriteQueue::Buffers WriteQueue::Front() const {
  Buffers buffers;
  for (const Block& block : blocks_) {
    if (buffers.count_ == kGather) break;
    if (block.begin == block.end) continue;
    buffers.buffers_[buffers.count_++] = boost::asio::const_buffer(block.data.get() + block.begin, block.end - block.begin);
    buffers.bytes_ += block.end - block.begin;
  }
  return buffers;
}

void WriteQueue::Consume(size_t size) {
  size_ -= std::min(size, size_);
  while (size != 0 && !blocks_.empty()) {
    Block& block = blocks_.front();
    const size_t piece = std::min(size, block.end - block.begin);
    block.begin += piece;
    size -= piece;
    if (block.begin < block.end) break;
    // The last block is kept for the next frames, so that a session that sends small frames
    // one at a time allocates nothing; every other block the socket has taken is freed.
    if (blocks_.size() == 1) {
      block.begin = block.end = 0;
      break;
    }
    blocks_.pop_front();
  }
}

void WriteQueue::Truncate(size_t keep) {
  size_t kept = 0;
  size_t blocks = 0;
  for (; blocks < blocks_.size() && kept < keep; ++blocks) {
    Block& block = blocks_[blocks];
    const size_t piece = std::min(keep - kept, block.end - block.begin);
    block.end = block.begin + piece;
    kept += piece;
  }
  while (blocks_.size() > blocks) blocks_.pop_back();
  size_ = kept;
}

}  // namespace quarvex::client
