#pragma once
// Whole-buffer deflate and bounded inflate through a zlib stream that the caller owns,
// initialises once (deflateInit / inflateInit, in the format of its choice) and ends.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace utility {

// Inflated data larger than this fails; the check runs before each 4096-byte growth of the
// output, so from an empty output up to kDecompressBound + 4096 bytes still succeed.
inline constexpr uint32_t kDecompressBound = 0x2000000;  // 32 MiB

// Replaces `out` with the compressed stream. Results: 0 ok, 1 the stream reset failed,
// 2 deflate did not finish the stream.
int Compress(z_stream& stream, const void* input, uint32_t length, std::vector<uint8_t>& out);

// Inflates one complete stream into `out`, starting with the output's current size as
// room (4096 bytes when empty) and growing it 4096 bytes at a time. Results: 0 ok (out
// holds exactly the data), 1 the stream reset failed, 2 the data would exceed the bound,
// 3 inflate error or incomplete input. Bytes after the stream's end are ignored.
int Decompress(z_stream& stream, const void* input, uint32_t length, std::vector<uint8_t>& out);

}  // namespace utility
