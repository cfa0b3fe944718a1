#pragma once
// Small builders of frame bodies for the dispatch tests: finished flatbuffers, zlib streams
// of them, and the bodies of error replies and server-log events.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "client/schema/common_generated.h"
#include "utility/compression.h"

namespace quarvex::client::testing {

using Bytes = std::vector<uint8_t>;

template <typename Table>
Bytes Finish(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<Table> root) {
  builder.Finish(root);
  return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

inline Bytes Deflate(const Bytes& plain) {
  z_stream stream{};
  deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  Bytes out;
  utility::Compress(stream, plain.data(), static_cast<uint32_t>(plain.size()), out);
  deflateEnd(&stream);
  return out;
}

// An error table; an absent argument leaves its field out.
inline Bytes ErrorBody(std::optional<uint16_t> code, std::optional<std::string> text) {
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::Offset<flatbuffers::String> stored;
  if (text) stored = builder.CreateString(*text);
  quarvex::ErrorResponseBuilder table(builder);
  if (code) table.add_code(*code);
  if (text) table.add_text(stored);
  return Finish(builder, table.Finish());
}

// A server-log line; without `message` the table has no message field.
inline Bytes LogBody(uint64_t time, uint8_t severity, std::optional<std::string> message) {
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::Offset<flatbuffers::String> stored;
  if (message) stored = builder.CreateString(*message);
  quarvex::LogMessageBuilder table(builder);
  table.add_time(time);
  table.add_severity(severity);
  if (message) table.add_message(stored);
  return Finish(builder, table.Finish());
}

}  // namespace quarvex::client::testing
