/*
 * Lets the holder of a weak handle switch off or query a request's callback: both functions lock
 * the handle first and treat an expired one as an ended request, then take the block's mutex.
 */
#include "client/connection_block.h"

#include <boost/smart_ptr/shared_ptr.hpp>

namespace quarvex::client {

void CancelCallback(boost::weak_ptr<ConnectionBlock>& connectionblock) {
  const boost::shared_ptr<ConnectionBlock> block = connectionblock.lock();
  if (!block) return;
  // Waits while another thread runs the callback, since the mutex is held around that call; being
  // recursive, it also lets the callback cancel itself.
  std::lock_guard<std::recursive_mutex> lock(block->mutex_);
  block->connected_ = false;
}

bool IsCallbackPending(const boost::weak_ptr<ConnectionBlock>& connectionblock) {
  const boost::shared_ptr<ConnectionBlock> block = connectionblock.lock();
  if (!block) return false;
  std::lock_guard<std::recursive_mutex> lock(block->mutex_);
  return block->connected_;
}

}  // namespace quarvex::client
