#pragma once
// Decoders of camera streams over libavcodec: H.264 and H.265 Annex B access units, and
// JPEG images, into FRAMEs; optionally on an NVIDIA GPU through a CUDA context the owner
// supplies. One decoder per stream, used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include <ffnvcodec/dynlink_cuda.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include "decoder/frame.h"
#include "decoder/parameters.h"

namespace decoder {

class Decoder {
 public:
  enum Type { kH264 = 0, kH265 = 1, kMJpeg = 2 };

  Decoder(void* opaque1, void* opaque2, CUcontext cudacontext);
  virtual ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  virtual int GetType() const = 0;

  // Results of Decode.
  enum Result {
    kPicture = 0,         // a picture is in the frame
    kRefused = 1,         // the packet was refused (also an empty packet, or no Init)
    kNoPicture = 2,       // no picture out of this packet: the pipeline is filling
    kNoCudaContext = 3,   // a CUDA picture arrived but the decoder has no CUDA context
    // A picture arrived in a format that cannot be converted (more than 8 bits, 4:4:4,
    // grey, ...): unlike a filling pipeline, waiting will not bring a picture of it.
    kUnsupportedPictureFormat = 4,
  };

  // One of Result. Of several pictures of one packet the last is delivered. Software
  // pictures in 8-bit 4:2:0 or 4:2:2 are copied into the frame's buffer, which is reused
  // while the geometry stays the same. Unless the result is kPicture the frame holds no
  // picture (type 0), except that a refused packet leaves it as it was.
  int Decode(const uint8_t* data, int size, FRAME& frame);

  // The codec context's extradata; empty before Init.
  std::vector<uint8_t> GetExtraData() const;

  // Sets up decoding on the CUDA context: 0 success, 1 device context not allocated, 2 not
  // initialised (also without a CUDA context or before Init), 3 no frame constraints, 4 NV12
  // not offered, 5 no hardware pixel format.
  int InitHardware();

 protected:
  // Creates the context for `codec`; the caller fills codec-specific settings before Open.
  // 0, or 2 when no context could be made.
  int Prepare(const AVCodec* codec);
  // Hardware when asked for and offered, the common settings, avcodec_open2; false on failure.
  bool Open(int ticksperframe);
  // Owned copy of `extradata` handed to the context, with FFmpeg's zeroed padding.
  void SetExtraData(const std::vector<uint8_t>& extradata);

  void* opaque1_;
  void* opaque2_;
  CUcontext cudacontext_;
  const AVCodec* codec_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVBufferRef* hwdevicecontext_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frames_[2] = {nullptr, nullptr};

 private:
  int Deliver(AVFrame* picture, FRAME& frame);

  std::vector<uint8_t> extradata_;
  AVBufferRef* packetbuffer_ = nullptr;  // the packet with FFmpeg's zeroed padding, reused
};

// AV_PIX_FMT_CUDA for CUDA, AV_PIX_FMT_QSV for QSV, else AV_PIX_FMT_NONE.
AVPixelFormat GetHardwarePixelFormat(AVHWDeviceType type);

// FFmpeg's get_format: the offered format stored in the context's opaque, else NONE.
AVPixelFormat GetFormat(AVCodecContext* context, const AVPixelFormat* formats);

}  // namespace decoder
