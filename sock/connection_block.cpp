#include "sock/connection_block.h"

#include <mutex>

namespace sock {

ConnectionBlock::ConnectionBlock() : ConnectionBlock(false) {}

ConnectionBlock::ConnectionBlock(bool connected)
    : connected_(connected), mutex_("socket::ConnectionBlock::mutex_") {}

void CancelConnect(const boost::weak_ptr<ConnectionBlock>& handle) {
  const boost::shared_ptr<ConnectionBlock> block = handle.lock();
  if (!block) return;
  std::lock_guard<utility::RecursiveMutex> lock(block->mutex_);
  block->connected_ = false;
}

bool IsConnectPending(const boost::weak_ptr<ConnectionBlock>& handle) {
  const boost::shared_ptr<ConnectionBlock> block = handle.lock();
  if (!block) return false;
  std::lock_guard<utility::RecursiveMutex> lock(block->mutex_);
  return block->connected_;
}

}  // namespace sock
