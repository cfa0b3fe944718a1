#pragma once
// The input of the dispatch targets: a run of frames, each
//
// | bytes | field                                                            |
// |-------|------------------------------------------------------------------|
// | 1     | flags: bit 0 error reply, bit 1 compressed body                  |
// | 2     | message number, little-endian                                    |
// | 2     | sequence, little-endian                                          |
// | 2     | body length n, little-endian (the last frame takes what is left) |
// | n     | body                                                             |
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fuzz {

struct RunFrame {
  bool error;
  bool compressed;
  uint16_t message;
  uint16_t sequence;
  const char* body;  // null when the body is empty
  size_t length;
};

// Calls `handle` with each frame of the run in turn. Each body is an exact heap copy at an odd
// address, as a receive buffer may hand it over, valid during the call.
template <typename Handle>
void ForEachFrame(const uint8_t* data, size_t size, Handle&& handle) {
  size_t at = 0;
  while (size - at >= 7) {
    RunFrame f{(data[at] & 1) != 0, (data[at] & 2) != 0, static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8)),
               static_cast<uint16_t>(data[at + 3] | (data[at + 4] << 8)), nullptr,
               static_cast<size_t>(data[at + 5] | (data[at + 6] << 8))};
    at += 7;
    if (f.length > size - at) f.length = size - at;
    // A fresh block per frame: a read past a short frame must not land in an earlier, longer one.
    const std::unique_ptr<char[]> frame(new char[f.length + 1]);
    if (f.length != 0) {
      std::memcpy(frame.get() + 1, data + at, f.length);
      f.body = frame.get() + 1;
    }
    at += f.length;
    handle(f);
  }
}

}  // namespace fuzz
