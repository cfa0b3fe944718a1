/*
 * Feeds one packet at a time to libavcodec and passes the last picture it yields to the caller's
 * FRAME, as pointers into CUDA memory or as copied planes. Prepare has to come first, since
 * SetExtraData and Open work on the context it makes; hardware is set up inside Open, before the
 * codec is opened, and its failure leaves software decoding. Decode then sends the packet, drains
 * the pictures through two alternating AVFrames and leaves format and geometry to Deliver. The
 * decoder owns the packet buffer, the extradata and its device reference, and the destructor
 * releases them.
 */
#include "decoder/decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/hwcontext_cuda.h>
#include <libavutil/pixdesc.h>
}

namespace decoder {
namespace {

// Walks the device types this FFmpeg build knows: NONE starts the iteration and also marks its
// end. It says nothing of whether a device is present, which shows when InitHardware initialises
// one.
bool CudaOffered() {
  AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
  for (int i = 0; i < 100; ++i) {
    type = av_hwdevice_iterate_types(type);
    if (type == AV_HWDEVICE_TYPE_NONE) return false;
    if (type == AV_HWDEVICE_TYPE_CUDA) return true;
  }
  return false;
}

}  // namespace

AVPixelFormat GetHardwarePixelFormat(AVHWDeviceType type) {
  switch (type) {
    case AV_HWDEVICE_TYPE_CUDA: return AV_PIX_FMT_CUDA;
    case AV_HWDEVICE_TYPE_QSV: return AV_PIX_FMT_QSV;
    default: return AV_PIX_FMT_NONE;
  }
}

AVPixelFormat GetFormat(AVCodecContext* context, const AVPixelFormat* formats) {
  // InitHardware stores the format itself in the pointer, as an integer; nothing is dereferenced.
  const auto wanted = static_cast<AVPixelFormat>(reinterpret_cast<intptr_t>(context->opaque));
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == wanted) return *f;
  }
  // NONE makes decoding fail instead of falling back to a software format.
  return AV_PIX_FMT_NONE;
}

Decoder::Decoder(void* opaque1, void* opaque2, CUcontext cudacontext)
    : opaque1_(opaque1), opaque2_(opaque2), cudacontext_(cudacontext) {
  packet_ = av_packet_alloc();
  if (packet_ != nullptr) {
    // Packets carry no timestamps; Decode never sets any.
    packet_->pts = AV_NOPTS_VALUE;
    packet_->dts = AV_NOPTS_VALUE;
  }
  frames_[0] = av_frame_alloc();
  frames_[1] = av_frame_alloc();
}

Decoder::~Decoder() {
  for (auto*& f : frames_) {
    // Unreferencing also clears the pointer, so av_frame_free does not release the same reference
    // again.
    if (f != nullptr) av_buffer_unref(&f->hw_frames_ctx);
    av_frame_free(&f);
  }
  if (context_ != nullptr) {
    // The extradata is ours, not FFmpeg's to free.
    context_->extradata = nullptr;
    context_->extradata_size = 0;
    avcodec_free_context(&context_);
  }
  av_buffer_unref(&hwdevicecontext_);
  av_packet_free(&packet_);
  av_buffer_unref(&packetbuffer_);
}

int Decoder::Prepare(const AVCodec* codec) {
  codec_ = codec;
  context_ = avcodec_alloc_context3(codec);
  return context_ == nullptr ? 2 : 0;
}

void Decoder::SetExtraData(const std::vector<uint8_t>& extradata) {
  if (extradata.empty()) return;
  // Assigning zeroes the whole length, so the padding behind the copied bytes is already zero. The
  // context borrows this memory and is told the size without the padding.
  extradata_.assign(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::copy(extradata.begin(), extradata.end(), extradata_.begin());
  context_->extradata = extradata_.data();
  context_->extradata_size = static_cast<int>(extradata.size());
}

bool Decoder::Open(int ticksperframe) {
  // The hardware API is not touched at all without a CUDA context.
  if (cudacontext_ != nullptr && CudaOffered()) InitHardware();  // software on failure
  // Zero leaves the picture size to be learnt from the stream.
  context_->width = 0;
  context_->height = 0;
  // Frame threading would hold back pictures, about one per extra thread.
  context_->thread_count = 1;
  context_->time_base = AVRational{1, 90000};
  if (ticksperframe > 0) context_->ticks_per_frame = ticksperframe;
  return avcodec_open2(context_, codec_, nullptr) >= 0;
}

int Decoder::InitHardware() {
  if (cudacontext_ == nullptr || context_ == nullptr) return 2;
  AVBufferRef* device = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_CUDA);
  if (device == nullptr) return 1;
  auto* hw = reinterpret_cast<AVHWDeviceContext*>(device->data);
  auto* cuda = static_cast<AVCUDADeviceContext*>(hw->hwctx);
  // Must be set between allocation and initialisation, so that FFmpeg adopts the owner's context
  // instead of creating one.
  cuda->cuda_ctx = cudacontext_;
  cuda->stream = nullptr;
  if (av_hwdevice_ctx_init(device) < 0) {
    av_buffer_unref(&device);
    return 2;
  }
  AVHWFramesConstraints* constraints = av_hwdevice_get_hwframe_constraints(device, nullptr);
  if (constraints == nullptr) {
    av_buffer_unref(&device);
    return 3;
  }
  bool nv12 = false;
  for (const AVPixelFormat* f = constraints->valid_sw_formats; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
    nv12 = nv12 || *f == AV_PIX_FMT_NV12;
  }
  av_hwframe_constraints_free(&constraints);
  if (!nv12) {
    av_buffer_unref(&device);
    return 4;
  }
  const AVPixelFormat format = GetHardwarePixelFormat(AV_HWDEVICE_TYPE_CUDA);
  if (format == AV_PIX_FMT_NONE) {
    av_buffer_unref(&device);
    return 5;
  }
  // Every failure returns before this point, with the codec context untouched, which is what lets
  // Open carry on in software. From here the codec context gets a reference of its own, and the
  // local one moves to hwdevicecontext_.
  av_buffer_unref(&context_->hw_device_ctx);
  context_->hw_device_ctx = av_buffer_ref(device);
  context_->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(format));
  context_->get_format = GetFormat;
  context_->pix_fmt = format;
  context_->sw_pix_fmt = AV_PIX_FMT_NV12;
  av_buffer_unref(&hwdevicecontext_);
  hwdevicecontext_ = device;
  return 0;
}

std::vector<uint8_t> Decoder::GetExtraData() const {
  if (context_ == nullptr || context_->extradata == nullptr || context_->extradata_size <= 0) return {};
  return {context_->extradata, context_->extradata + context_->extradata_size};
}

int Decoder::Decode(const uint8_t* data, int size, FRAME& frame) {
  // An empty packet would put the decoder into draining mode for good.
  if (context_ == nullptr || packet_ == nullptr || data == nullptr || size <= 0) return kRefused;
  // The packet is handed over in a buffer of our own that FFmpeg references rather than
  // copies once more; it is reused while FFmpeg holds no reference to it.
  const size_t padded = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
  // Writable means that ours is the sole reference. If FFmpeg still holds the last packet,
  // dropping our reference leaves its data alive and a new buffer is made.
  if (packetbuffer_ == nullptr || packetbuffer_->size < padded || av_buffer_is_writable(packetbuffer_) == 0) {
    av_buffer_unref(&packetbuffer_);
    packetbuffer_ = av_buffer_alloc(padded);
    if (packetbuffer_ == nullptr) return kRefused;
  }
  std::memcpy(packetbuffer_->data, data, static_cast<size_t>(size));
  // Needed for each packet: when 800 bytes follow 1000 in the same buffer, old data would
  // otherwise stand right behind the new end.
  std::memset(packetbuffer_->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  packet_->buf = av_buffer_ref(packetbuffer_);
  if (packet_->buf == nullptr) return kRefused;
  packet_->data = packetbuffer_->data;
  packet_->size = size;
  const int sent = avcodec_send_packet(context_, packet_);
  // Drops the packet's own reference, without which the buffer would never count as writable in
  // the next call.
  av_buffer_unref(&packet_->buf);
  packet_->data = nullptr;
  packet_->size = 0;
  if (sent < 0) return kRefused;
  if (avcodec_receive_frame(context_, frames_[0]) < 0) {
    frame.type = FRAME::kNone;
    return kNoPicture;
  }
  // Receiving clears its target frame even when it fails, so each attempt goes to the frame that
  // does not hold the newest picture. Three pictures land in 0, 1 and 0; the failing fourth
  // attempt clears 1, and last is 0. Draining until failure also makes room for the next packet.
  int last = 0;
  while (avcodec_receive_frame(context_, frames_[1 - last]) >= 0) last = 1 - last;
  return Deliver(frames_[last], frame);
}

int Decoder::Deliver(AVFrame* picture, FRAME& frame) {
  const int width = picture->width;
  const int height = picture->height;
  if (picture->format == AV_PIX_FMT_CUDA) {
    if (picture->hw_frames_ctx == nullptr && context_->hw_frames_ctx != nullptr) {
      picture->hw_frames_ctx = av_buffer_ref(context_->hw_frames_ctx);
    }
    if (cudacontext_ == nullptr) {
      frame.type = FRAME::kNone;
      return kNoCudaContext;
    }
    const bool same = frame.type == FRAME::kCuda && frame.ystride == picture->linesize[0] &&
                      frame.ustride == picture->linesize[1] && frame.ywidth == width &&
                      frame.uwidth == width / 2 && frame.yheight == height &&
                      frame.uheight == height / 2;
    if (!same) {
      frame.Reset();
      frame.type = FRAME::kCuda;
      frame.ystride = picture->linesize[0];
      frame.ustride = picture->linesize[1];
      frame.ywidth = width;
      frame.uwidth = width / 2;
      frame.yheight = height;
      frame.uheight = height / 2;
    }
    // These point into GPU memory held by the decoder's AVFrame, not a copy: they last until a
    // later Decode reuses that frame or the decoder is destroyed. They are renewed even when the
    // geometry is unchanged.
    frame.y = picture->data[0];
    frame.u = picture->data[1];
    frame.colourrange = picture->color_range;
    frame.colourspace = picture->colorspace;
    frame.keyframe = picture->key_frame != 0;
    return kPicture;
  }
  const auto format = static_cast<AVPixelFormat>(picture->format);
  // 8-bit planar 4:2:0 and 4:2:2, in either range, are what the conversion takes.
  const bool fullchroma = format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUV422P;
  if (!(format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || fullchroma)) {
    frame.type = FRAME::kNone;
    return kUnsupportedPictureFormat;
  }
  if (width <= 0 || height <= 0) {
    frame.type = FRAME::kNone;
    return kNoPicture;
  }
  // Odd sizes: the chroma planes cover the last column and row (rounded up).
  const int cw = (width + 1) / 2;
  // A 641x481 picture has chroma planes of 321x241 in 4:2:0 and 321x481 in 4:2:2.
  const int ch = fullchroma ? height : (height + 1) / 2;
  const int geometry[9] = {width, cw, cw, height, ch, ch,
                           picture->linesize[0], picture->linesize[1], picture->linesize[2]};
  // FFmpeg uses negative line sizes for bottom-up pictures; refusing them keeps the unsigned plane
  // sizes below from wrapping.
  if (geometry[6] < width || geometry[7] < cw || geometry[8] < cw) {
    frame.type = FRAME::kNone;
    return kNoPicture;
  }
  const int current[9] = {frame.ywidth,  frame.uwidth,  frame.vwidth,  frame.yheight, frame.uheight,
                          frame.vheight, frame.ystride, frame.ustride, frame.vstride};
  // Strides count as geometry because planes are copied with them. A frame set to kNone keeps its
  // buffer, which is used again if the geometry still matches.
  if (frame.type == FRAME::kCuda || frame.buffer == nullptr || !std::equal(geometry, geometry + 9, current)) {
    frame.Reset();
    const size_t ysize = static_cast<size_t>(geometry[6]) * height;
    const size_t usize = static_cast<size_t>(geometry[7]) * ch;
    const size_t vsize = static_cast<size_t>(geometry[8]) * ch;
    // Two 64-byte gaps separate the planes, leaving 384 spare bytes after the last. For 640x480
    // 4:2:0 with strides 640, 320 and 320, U starts at 307264, V at 384128 and ends at 460928, of
    // 461312 allocated.
    frame.buffer = new uint8_t[ysize + usize + vsize + 512];
    frame.y = frame.buffer;
    frame.u = frame.y + ysize + 64;
    frame.v = frame.u + usize + 64;
    frame.ywidth = width;
    frame.uwidth = frame.vwidth = cw;
    frame.yheight = height;
    frame.uheight = frame.vheight = ch;
    frame.ystride = geometry[6];
    frame.ustride = geometry[7];
    frame.vstride = geometry[8];
  }
  // Source and destination strides are equal here, so one copy takes a whole plane, row padding
  // included.
  std::memcpy(frame.y, picture->data[0], static_cast<size_t>(frame.ystride) * frame.yheight);
  std::memcpy(frame.u, picture->data[1], static_cast<size_t>(frame.ustride) * frame.uheight);
  std::memcpy(frame.v, picture->data[2], static_cast<size_t>(frame.vstride) * frame.vheight);
  frame.type = FRAME::kSoftware;
  frame.keyframe = picture->key_frame != 0;
  frame.colourrange = picture->color_range;
  frame.colourspace = picture->colorspace;
  return kPicture;
}

}  // namespace decoder
