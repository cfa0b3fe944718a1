#pragma once
// The zlib inflate stream of a connection and the buffer its bodies inflate into. Both are
// reused from frame to frame: the buffer keeps its capacity, so once it has grown to the
// largest body seen, inflation allocates nothing.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarvex::client {

class InflateStream {
 public:
  InflateStream();
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Inflates one zlib stream into the reusable buffer, within the bound of
  // utility::Decompress (32 MiB plus one 4096-byte step). Nothing on any failure (truncated,
  // garbage, empty or oversized input); the span is valid until the next call.
  std::optional<std::span<const uint8_t>> Inflate(const uint8_t* data, size_t size);

  size_t Capacity() const { return inflatebuffer_.capacity(); }

 private:
  z_stream zstream_{};
  bool initialised_ = false;
  std::vector<uint8_t> inflatebuffer_;
};

}  // namespace quarvex::client
