/*
 * Turns frames into their little-endian wire form and cuts a received byte stream back into
 * frames, with zlib helpers for compressed bodies. Encoding builds the header first and appends
 * the body. On the way back, FrameReader gathers bytes in one buffer and moves an offset past each
 * frame it hands out. Bodies pass through unchanged in both directions: inflating a compressed one
 * is a separate call.
 */
#include "support/fake_server/frame.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quarvex::test {
namespace {

// Lowest byte first, whatever the host's byte order: 27 with width 2 gives 1B 00.
void PutLe(Bytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLe(const uint8_t* in, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

Bytes EncodeHeader(uint32_t size, uint32_t flags, uint16_t message, uint16_t sequence) {
  Bytes out;
  out.reserve(kHeaderSize);
  PutLe(out, size, 4);
  PutLe(out, flags, 4);
  PutLe(out, message, 2);
  PutLe(out, sequence, 2);
  return out;
}

Bytes EncodeFrame(const Frame& frame) {
  if (frame.body.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("frame body over 4 GiB");
  Bytes out = EncodeHeader(static_cast<uint32_t>(frame.body.size()), frame.flags, frame.message, frame.sequence);
  out.insert(out.end(), frame.body.begin(), frame.body.end());
  return out;
}

Bytes EncodeFrames(const std::vector<Frame>& frames) {
  Bytes out;
  for (const Frame& frame : frames) {
    Bytes one = EncodeFrame(frame);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

Frame CompressedFrame(uint16_t message, uint16_t sequence, const Bytes& plain, uint32_t extra_flags) {
  return Frame{message, sequence, Deflate(plain), kFlagCompressed | extra_flags};
}

Bytes Deflate(const uint8_t* data, size_t size) {
  uLongf bound = compressBound(static_cast<uLong>(size));
  // compressBound gives the worst case; compress then overwrites bound with the real length, to
  // which the buffer is cut.
  Bytes out(bound);
  if (compress(out.data(), &bound, data, static_cast<uLong>(size)) != Z_OK) throw std::runtime_error("compress failed");
  out.resize(bound);
  return out;
}

std::optional<Bytes> Inflate(const Bytes& data, size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  Bytes out;
  uint8_t chunk[16384];
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    size_t produced = sizeof chunk - stream.avail_out;
    // The limit is checked before the chunk is kept, so the output never grows past it, however
    // far the input would expand.
    if (out.size() + produced > limit) rc = Z_BUF_ERROR;
    else out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_OK && produced == 0 && stream.avail_in == 0) rc = Z_BUF_ERROR;  // truncated
  }
  inflateEnd(&stream);
  // Bytes left after the end of the stream also count as a failure.
  if (rc != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
  return out;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string HexDump(const Bytes& bytes) {
  std::string out;
  char piece[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += piece;
  }
  return out;
}

void FrameReader::Append(const uint8_t* data, size_t size) {
  // Once everything has been read, the buffer restarts at zero without moving bytes.
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<Frame> FrameReader::Next() {
  if (failed_ || buffered() < kHeaderSize) return std::nullopt;
  const uint8_t* head = buffer_.data() + offset_;
  uint64_t size = GetLe(head, 4);
  if (size > max_body_) {
    // Sticky: no later call gets past the first check, as the next frame's start is unknown.
    failed_ = true;
    return std::nullopt;
  }
  // The header check above keeps this subtraction from wrapping. Nothing is consumed yet, so a
  // later call reads the same header again.
  if (buffered() - kHeaderSize < size) return std::nullopt;
  Frame frame;
  frame.flags = static_cast<uint32_t>(GetLe(head + 4, 4));
  frame.message = static_cast<uint16_t>(GetLe(head + 8, 2));
  frame.sequence = static_cast<uint16_t>(GetLe(head + 10, 2));
  frame.body.assign(head + kHeaderSize, head + kHeaderSize + size);
  offset_ += kHeaderSize + static_cast<size_t>(size);
  // Keep the buffer from growing without bound on a long connection.
  if (offset_ > 65536 && offset_ * 2 > buffer_.size()) {
    // The unread tail is shorter than the part dropped here, so moving it stays cheap over a long
    // stream.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  return frame;
}

}  // namespace quarvex::test
