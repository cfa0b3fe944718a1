#pragma once
// What the receive dispatch keeps between frames, held by the client: the inflate stream
// with the buffer that compressed bodies inflate into, and the buffer that receives a body
// whose address is not aligned for its tables. Both keep their capacity from frame to frame.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "client/inflate_stream.h"

namespace quarvex::client {

// No body larger than this is looked at: flatbuffers asserts on buffers of 2^31 - 1 bytes.
inline constexpr size_t kMaxDispatchBody = 0x7ffffffe;
// Bodies are read from an address aligned for their largest scalars and structs.
inline constexpr size_t kBodyAlignment = 8;

// What the dispatch keeps between frames: the inflate stream with its buffer, and the buffer
// that receives a body whose address is not aligned for its tables.
struct DispatchBuffers {
  InflateStream inflate;
  std::vector<uint64_t> aligned;
};

// The body of one frame, copied to an aligned buffer the first time a case reads it.
class FrameBody {
 public:
  FrameBody(std::span<const uint8_t> body, std::vector<uint64_t>& aligned) : body_(body), aligned_(aligned) {}

  std::span<const uint8_t> Read() {
    if (body_.empty() || reinterpret_cast<uintptr_t>(body_.data()) % kBodyAlignment == 0) return body_;
    aligned_.resize((body_.size() + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    std::memcpy(aligned_.data(), body_.data(), body_.size());
    body_ = {reinterpret_cast<const uint8_t*>(aligned_.data()), body_.size()};
    return body_;
  }

 private:
  std::span<const uint8_t> body_;
  std::vector<uint64_t>& aligned_;
};

}  // namespace quarvex::client
