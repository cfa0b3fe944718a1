/*
 * Recomputes a frame's CRC-16 over its bytes; a view whose size is a negative status fails first.
 */
#include "librecorder/frame_record.h"

#include "librecorder/crc16.h"

namespace librecorder {

bool FrameView::VerifyCrc() const {
  if (!crc_present || size < 0 || (data == nullptr && size != 0)) return false;
  return Crc16(0, data, static_cast<size_t>(size)) == crc;
}

}  // namespace librecorder
