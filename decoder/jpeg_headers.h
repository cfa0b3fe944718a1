#pragma once
// JPEG marker segments that an RFC 2435 Motion-JPEG payload leaves out (SOI, DQT, DRI, SOF0,
// DHT, SOS), so that header + scan data is a JPEG file a decoder takes. No EOI is written.

#include <cstdint>
#include <span>
#include <vector>

namespace decoder {

// `width` and `height` count 8-pixel blocks. `lqt` and `cqt` are the frame's own luma and
// chroma tables (q >= 128), in JPEG's zig-zag order as they travel; a table shorter than 64
// bytes counts as absent, and an absent chroma table is the luma table again (a JPEG with one
// table). `out` is emptied first and stays empty when no headers can be made (type 128 or
// above; q >= 128 with a type other than 0, 1, 64, 65 or without a luma table).
void MakeJPEGHeaders(uint16_t restartinterval, uint32_t typespecific, uint8_t type, uint8_t q,
                     uint8_t width, uint8_t height, std::span<const uint8_t> lqt,
                     std::span<const uint8_t> cqt, std::vector<uint8_t>& out);

// The RFC 2435 tables for q (1 to 99; below and above are clamped), in zig-zag order.
void MakeQuantizationTables(int q, uint8_t luma[64], uint8_t chroma[64]);

// Appends the segments; a chroma table of 64 zero bytes is replaced by the luma table.
void WriteJPEGHeaders(std::vector<uint8_t>& out, uint8_t type, uint8_t width, uint8_t height,
                      const uint8_t luma[64], const uint8_t chroma[64], uint16_t restartinterval);

void WriteQuantizationHeader(std::vector<uint8_t>& out, uint8_t table, const uint8_t values[64]);

void WriteHuffmanHeader(std::vector<uint8_t>& out, uint8_t tableclass, uint8_t id,
                        const uint8_t counts[16], const uint8_t* symbols, uint16_t symbolcount);

}  // namespace decoder
