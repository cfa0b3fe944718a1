// The receive dispatch over arbitrary frames: one input is a run of frames, each
//
// | bytes | field                                                            |
// |-------|------------------------------------------------------------------|
// | 1     | flags: bit 0 error reply, bit 1 compressed body                  |
// | 2     | message number, little-endian                                    |
// | 2     | sequence, little-endian                                          |
// | 2     | body length n, little-endian (the last frame takes what is left) |
// | n     | body                                                             |
//
// handed one after another to one client, so that the inflate buffer and the aligned copy
// are reused across frames. Every frame may complete at most one request or call at most one
// event callback; bodies are read at odd addresses as the receive buffer may hand them over.
// Seeds: one valid frame for every implemented case (header-only reply, error reply, Subscribe
// and GetState replies plain and compressed, server log line, goodbye).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/dispatch_client/dispatch_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarvex::client::testing::DispatchClient client;
  std::vector<uint8_t> frame;
  size_t at = 0;
  while (size - at >= 7) {
    const uint8_t flags = data[at];
    const uint16_t message = static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8));
    const uint16_t sequence = static_cast<uint16_t>(data[at + 3] | (data[at + 4] << 8));
    size_t length = static_cast<size_t>(data[at + 5] | (data[at + 6] << 8));
    at += 7;
    if (length > size - at) length = size - at;
    // One byte in front puts the body at an odd address.
    frame.assign(length + 1, 0);
    if (length != 0) std::memcpy(frame.data() + 1, data + at, length);
    at += length;
    const size_t before = client.Outcomes();
    client.HandleMessage((flags & 1) != 0, (flags & 2) != 0, message, sequence, length == 0 ? nullptr : frame.data() + 1,
                         length);
    if (client.Outcomes() > before + 1) std::abort();
  }
  return 0;
}
