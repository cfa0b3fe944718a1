#pragma once
// The shared block behind the handle of a callback-style request: the holder of the handle
// may switch the callback off; the request itself still ends as usual.

#include <mutex>

#include <boost/smart_ptr/weak_ptr.hpp>

namespace quarvex::client {

class ConnectionBlock {
 public:
  explicit ConnectionBlock(bool connected) : connected_(connected) {}
  ConnectionBlock(const ConnectionBlock&) = delete;
  ConnectionBlock& operator=(const ConnectionBlock&) = delete;

  // True while the callback may still be called; cleared after its one call or by CancelCallback.
  bool connected_;
  // Guards connected_ and is held around the callback call.
  std::recursive_mutex mutex_;
};

// Switches the callback of a pending request off; does nothing once the request has ended.
void CancelCallback(boost::weak_ptr<ConnectionBlock>& connectionblock);

// Whether the callback will still be called: false once it ran, was switched off, or the request ended.
bool IsCallbackPending(const boost::weak_ptr<ConnectionBlock>& connectionblock);

}  // namespace quarvex::client
