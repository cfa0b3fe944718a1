#pragma once
// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR) of frame payloads.

#include <cstddef>
#include <cstdint>

namespace librecorder {

// Continues a CRC over more bytes; start from 0.
uint16_t Crc16(uint16_t crc, const void* data, size_t size);

}  // namespace librecorder
