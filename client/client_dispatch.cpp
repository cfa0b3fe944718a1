// The client's entry of the receive dispatch. This is the one source of the client that
// instantiates the routing table over the client's own request tables and callbacks.

#include "client/client.h"
#include "client/receive_dispatch.h"

namespace quarvex::client {

void Client::HandleMessage(bool error, bool compressed, quarvex::Message message, uint16_t sequence, const char* data,
                           size_t size) {
  Dispatch(*this, dispatchbuffers_, error, compressed, static_cast<uint16_t>(message), sequence,
           reinterpret_cast<const uint8_t*>(data), size);
}

}  // namespace quarvex::client
