// A SOCKS5 reply as the handshake reads it: field by field, asking for exactly the bytes
// the evaluation says are missing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sock/socks5_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> received;
  size_t used = 0;
  while (true) {
    const sock::Socks5ReplyState state = sock::EvaluateSocks5Reply(received);
    if (state.kind != sock::Socks5ReplyState::kNeedMore) break;
    // No reply is longer than 4 + 1 + 255 + 2 bytes.
    if (state.more == 0 || received.size() + state.more > 262) __builtin_trap();
    if (size - used < state.more) break;
    received.insert(received.end(), data + used, data + used + state.more);
    used += state.more;
  }
  return 0;
}
