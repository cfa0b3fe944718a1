#include "sock/connection_block.h"

namespace sock {

ConnectionBlock::ConnectionBlock() : ConnectionBlock(false) {}

ConnectionBlock::ConnectionBlock(bool connected)
    : connected_(connected), mutex_("socket::ConnectionBlock::mutex_") {}

bool ConnectionBlock::Rearm() {
  // This sets the flag before it reads cancelled_; CancelConnect sets cancelled_ before it clears
  // the flag. In any interleaving either the cancel is seen here or its clearing comes after.
  connected_ = true;
  if (!cancelled_) return true;
  connected_ = false;
  return false;
}

void CancelConnect(const boost::weak_ptr<ConnectionBlock>& handle) {
  const boost::shared_ptr<ConnectionBlock> block = handle.lock();
  if (!block) return;
  block->cancelled_ = true;
  block->connected_ = false;
}

bool IsConnectPending(const boost::weak_ptr<ConnectionBlock>& handle) {
  const boost::shared_ptr<ConnectionBlock> block = handle.lock();
  return block && block->connected_;
}

}  // namespace sock
