#pragma once
// Frames as the fake server sees them: a 12-byte little-endian header and the body.
// Written independently of the client library so that the two check each other.
//
// | offset | width  | field    |                                                  |
// |--------|--------|----------|--------------------------------------------------|
// | 0      | uint32 | size     | body bytes that follow                           |
// | 4      | uint32 | flags    | bit 0 error reply, bit 1 zlib-compressed body    |
// | 8      | uint16 | message  | message number                                   |
// | 10     | uint16 | sequence | sequence number; a reply repeats the request's   |
//
// Example: message 27, sequence 1, no body is 00 00 00 00 00 00 00 00 1B 00 01 00.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvex::test {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kHeaderSize = 12;
inline constexpr uint32_t kFlagError = 1u << 0;
inline constexpr uint32_t kFlagCompressed = 1u << 1;
// The fake server refuses (and closes on) a frame announcing a larger body.
inline constexpr uint64_t kMaxBodySize = 64ull << 20;

struct Frame {
  uint16_t message = 0;
  uint16_t sequence = 0;
  Bytes body{};
  uint32_t flags = 0;

  bool error() const { return (flags & kFlagError) != 0; }
  bool compressed() const { return (flags & kFlagCompressed) != 0; }
  bool operator==(const Frame&) const = default;
};

// The 12 header bytes for any field values (also sizes that do not match a body).
Bytes EncodeHeader(uint32_t size, uint32_t flags, uint16_t message, uint16_t sequence);
// Header plus body; the size field is the body's length.
Bytes EncodeFrame(const Frame& frame);
// Several frames back to back, as one piece to be sent in one segment.
Bytes EncodeFrames(const std::vector<Frame>& frames);

// A frame whose body is the zlib stream of `plain`, with the compressed flag set.
Frame CompressedFrame(uint16_t message, uint16_t sequence, const Bytes& plain, uint32_t extra_flags = 0);
// zlib (RFC 1950) stream of the data, default level.
Bytes Deflate(const uint8_t* data, size_t size);
inline Bytes Deflate(const Bytes& data) { return Deflate(data.data(), data.size()); }
// Inflates a whole zlib stream; nothing when it is not one or would exceed `limit`.
std::optional<Bytes> Inflate(const Bytes& data, size_t limit = kMaxBodySize);

Bytes ToBytes(std::string_view text);
std::string HexDump(const Bytes& bytes);

// Cuts a byte stream into frames. Bytes may be appended in any pieces; a frame is
// returned once all of its bytes are in.
class FrameReader {
 public:
  explicit FrameReader(uint64_t max_body = kMaxBodySize) : max_body_(max_body) {}

  void Append(const uint8_t* data, size_t size);
  // The next complete frame, or nothing while bytes are missing or after an oversize header.
  std::optional<Frame> Next();
  // A header announced a body over the limit; the stream cannot be read further.
  bool failed() const { return failed_; }
  size_t buffered() const { return buffer_.size() - offset_; }

 private:
  uint64_t max_body_;
  Bytes buffer_;
  size_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace quarvex::test
