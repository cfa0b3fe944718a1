// Bounded inflation of compressed bodies.

#include "client/inflate_stream.h"

#include <limits>

#include "utility/compression.h"

namespace quarvex::client {

InflateStream::InflateStream() { initialised_ = inflateInit(&zstream_) == Z_OK; }

InflateStream::~InflateStream() {
  if (initialised_) inflateEnd(&zstream_);
}

std::optional<std::span<const uint8_t>> InflateStream::Inflate(const uint8_t* data, size_t size) {
  // Only 32 bits of the length reach zlib; a longer input is refused rather than cut.
  if (!initialised_ || size > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (utility::Decompress(zstream_, data, static_cast<uint32_t>(size), inflatebuffer_) != 0) return std::nullopt;
  return std::span<const uint8_t>(inflatebuffer_.data(), inflatebuffer_.size());
}

}  // namespace quarvex::client
