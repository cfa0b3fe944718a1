/*
 * Feeds bytes to Boost's CRC engine, seeded with the earlier result so calls chain.
 */
#include "librecorder/crc16.h"

#include <boost/crc.hpp>

namespace librecorder {

uint16_t Crc16(uint16_t crc, const void* data, size_t size) {
  boost::crc_optimal<16, 0x1021, 0, 0, false, false> engine(crc);
  engine.process_bytes(data, size);
  return engine.checksum();
}

}  // namespace librecorder
