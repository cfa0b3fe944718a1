#include "sock/connection_block.h"

namespace sock {

ConnectionBlock::ConnectionBlock() : ConnectionBlock(false) {}

ConnectionBlock::ConnectionBlock(bool connected)
    : mutex_("socket::ConnectionBlock::mutex_"), connected_(connected ? kDue : 0) {}

bool ConnectionBlock::Claim() {
  uint8_t state = connected_.load();
  do {
    if ((state & kDue) == 0 || (state & kCancelled) != 0) return false;
  } while (!connected_.compare_exchange_weak(state, static_cast<uint8_t>((state & ~kDue) | kDelivering)));
  return true;
}

bool ConnectionBlock::Rearm() {
  uint8_t state = connected_.load();
  do {
    if ((state & kCancelled) != 0) return false;
  } while (!connected_.compare_exchange_weak(state, static_cast<uint8_t>(state | kDue)));
  return true;
}

bool ConnectionBlock::IsDue() const {
  const uint8_t state = connected_.load();
  return (state & kDue) != 0 && (state & kCancelled) == 0;
}

bool ConnectionBlock::IsPending() const {
  const uint8_t state = connected_.load();
  if ((state & kCancelled) != 0) return false;
  if ((state & kDue) != 0) return true;
  return (state & kDelivering) != 0 && deliverer_.load() != std::this_thread::get_id();
}

void CancelConnect(const boost::weak_ptr<ConnectionBlock>& handle) {
  if (const boost::shared_ptr<ConnectionBlock> block = handle.lock()) block->Cancel();
}

bool IsConnectPending(const boost::weak_ptr<ConnectionBlock>& handle) {
  const boost::shared_ptr<ConnectionBlock> block = handle.lock();
  return block && block->IsPending();
}

}  // namespace sock
