/*
 * Finds, prepares and opens FFmpeg's MJPEG decoder, stopping at the first failure.
 */
#include "decoder/mjpeg_decoder.h"

namespace decoder {

int MJpegDecoder::Init() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  if (codec == nullptr) return 1;
  if (Prepare(codec) != 0) return 2;
  return Open(0) ? 0 : 4;
}

}  // namespace decoder
