/*
 * Hands a received message to Dispatch with this client as its target, so the client's own tables
 * and callbacks record the outcome.
 */
#include "support/dispatch_client/dispatch_client.h"

#include "client/receive_dispatch.h"

namespace quarvex::client::testing {

void DispatchClient::HandleMessage(bool error, bool compressed, uint16_t message, uint16_t sequence,
                                   const uint8_t* data, size_t size) {
  Dispatch(*this, buffers_, error, compressed, message, sequence, data, size);
}

}  // namespace quarvex::client::testing
