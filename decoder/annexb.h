#pragma once
// RTP payloads of one H.264 (RFC 6184) or H.265 (RFC 7798) frame to an Annex B byte stream.
//
// The payload holds count + 1 RTP payloads back to back; offsets[k] is where payload k + 1
// begins. Every NAL unit is written after the start code 00 00 00 01. `out` is emptied first
// (its capacity stays) and, on failure, holds what the earlier payloads wrote.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder {

// 0 success; 1 a payload starts at or beyond the end, an empty single NAL unit, a malformed
// STAP-A or fragmentation unit, an unsupported packet type; 2 a payload ends beyond the end
// of the data or before its own start.
int H264ToAnnexB(const uint32_t* offsets, size_t count, const uint8_t* payload, size_t size,
                 std::vector<uint8_t>& out);

// `donl`: the stream carries decoding-order numbers (sprop-max-don-diff > 0).
// 0 success; 1 a payload starts at or beyond the end; 2 a payload shorter than its two-byte
// header; 3 a payload ends beyond the end of the data or before its own start; 4 type above
// 50; 5 layer id not 0; 6 TID 0; 7 PACI, or an aggregation, fragmentation or single NAL unit
// packet too short for its fields.
int H265ToAnnexB(bool donl, const uint32_t* offsets, size_t count, const uint8_t* payload,
                 size_t size, std::vector<uint8_t>& out);

}  // namespace decoder
