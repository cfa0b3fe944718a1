/*
 * Encodes synthetic pictures with FFmpeg, cuts the resulting streams into NAL units, RTP payloads
 * or JPEG fields, and decodes packets back into planes for comparison. Encode makes the packets,
 * and SplitNals is the step on which start-code rewriting, parameter-set removal and both
 * packetisers build. SplitNals returns views, so the buffer given to it has to outlive them. A
 * failed FFmpeg set-up call ends in an exception through Check, whereas StripJpeg answers an
 * unusable image with false.
 */
#include "decoder/media_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace decoder_test {

void QuietFFmpeg();

namespace {

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("media fixture: " + what);
}

// Draws a moving gradient that depends only on the position and `index`, so each run encodes the
// same input. With index 1, luma at x 10, y 5 is 30 + 10 + 7 = 47 before noise; the chroma planes
// there get 134 and 124.
void Fill(AVFrame* frame, int index, bool detail) {
  // A xorshift generator stays at zero once its state is zero, hence the large nonzero seed;
  // adding the index gives each frame its own noise.
  uint32_t state = 2463534242u + static_cast<uint32_t>(index);
  const auto noise = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int>(state % 64);
  };
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  // A 10-bit format gives shift 2, so the value 255 is stored as 1020.
  const int shift = d->comp[0].depth - 8;  // deeper samples: the same picture, scaled up
  for (int p = 0; p < 3; ++p) {
    // Subsampled planes round up: a luma width of 45 has 23 chroma samples per row at 4:2:0, not
    // 22.
    const int w = p == 0 ? frame->width : AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
    const int h = p == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p];
      for (int x = 0; x < w; ++x) {
        const int base = p == 0 ? x * 3 + y * 2 + index * 7 : 128 + (p == 1 ? x - y : y - x) + index;
        // Noise runs from -32 to 31 around the gradient; the clamp keeps the sum in 8 bits,
        // because the gradient alone passes 255 in larger pictures.
        const int value = std::clamp(base + (detail ? noise() - 32 : 0), 0, 255);
        if (shift > 0) {
          // Each deep sample takes two bytes in the row, so the index is doubled; memcpy avoids
          // writing through a cast pointer.
          const auto sample = static_cast<uint16_t>(value << shift);
          std::memcpy(row + 2 * x, &sample, 2);
        } else {
          row[x] = static_cast<uint8_t>(value);
        }
      }
    }
  }
}

// Collects what the encoder has ready. Any negative result ends the loop, be it "send more input",
// end of stream or an error. The bytes are copied out before the unref releases them.
void Drain(AVCodecContext* context, AVPacket* packet, Clip& clip) {
  while (avcodec_receive_packet(context, packet) >= 0) {
    clip.packets.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void Put16(Bytes& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

// Every test of the executable runs with FFmpeg quiet.
const bool quiet = (QuietFFmpeg(), true);

// The log level is global to FFmpeg. Setting MEDIA_FIXTURE_LOG in the environment lets error
// messages through when a test needs diagnosing.
void QuietFFmpeg() { av_log_set_level(getenv("MEDIA_FIXTURE_LOG") ? AV_LOG_ERROR : AV_LOG_QUIET); }

Clip Encode(const EncodeOptions& options) {
  QuietFFmpeg();
  const AVCodec* codec = avcodec_find_encoder_by_name(options.encoder.c_str());
  Check(codec != nullptr, "no encoder " + options.encoder);
  // The deleter also runs when a later Check throws. av_freep nulls the matrix pointer, so an
  // avcodec_free_context that does free the matrix cannot free it twice.
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> owner(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) {
        av_freep(&c->chroma_intra_matrix);  // avcodec_free_context of FFmpeg 5.1 leaves it
        avcodec_free_context(&c);
      });
  AVCodecContext* context = owner.get();
  const bool mjpeg = options.encoder == "mjpeg";
  context->width = options.width;
  context->height = options.height;
  context->time_base = AVRational{1, 25};
  context->framerate = AVRational{25, 1};
  context->gop_size = 12;
  // Without B-frames, packets leave the encoder in display order.
  context->max_b_frames = 0;
  context->thread_count = 1;
  if (mjpeg) {
    context->pix_fmt = options.yuv422 ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUVJ420P;
    // Fixed-quantiser mode takes its quality in lambda units: a scale of 5 becomes 5 x
    // FF_QP2LAMBDA.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = options.quality * FF_QP2LAMBDA;
    context->intra_dc_precision = options.dc_precision;
    // StrippedJpeg has no field for Huffman tables, so a rebuilt header can only assume the
    // standard ones; optimised tables would make the scan undecodable.
    av_opt_set(context->priv_data, "huffman", "default", 0);
    // The codec context takes ownership of its matrices and they are released with FFmpeg's
    // allocator, so the caller's arrays must be duplicated with av_malloc.
    const auto copy = [](const uint16_t* table) {
      auto* m = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
      std::memcpy(m, table, 64 * sizeof(uint16_t));
      return m;
    };
    if (options.luma_matrix != nullptr) context->intra_matrix = copy(options.luma_matrix);
    if (options.chroma_matrix != nullptr) context->chroma_intra_matrix = copy(options.chroma_matrix);
  } else {
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    if (options.pixel_format != nullptr) {
      context->pix_fmt = av_get_pix_fmt(options.pixel_format);
      Check(context->pix_fmt != AV_PIX_FMT_NONE, std::string("no pixel format ") + options.pixel_format);
    }
    if (options.full_range) context->color_range = AVCOL_RANGE_JPEG;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "crf", std::to_string(options.quality).c_str(), 0);
    if (options.encoder == "libx265") av_opt_set(context->priv_data, "x265-params", "log-level=none", 0);
  }
  Check(avcodec_open2(context, codec, nullptr) >= 0, "cannot open " + options.encoder);
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frameowner(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  AVFrame* frame = frameowner.get();
  frame->format = context->pix_fmt;
  frame->width = options.width;
  frame->height = options.height;
  Check(av_frame_get_buffer(frame, 0) >= 0, "no frame buffer");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packetowner(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  AVPacket* packet = packetowner.get();
  Clip clip;
  clip.width = options.width;
  clip.height = options.height;
  for (int i = 0; i < options.frames; ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; this call then
    // gives the frame a buffer of its own before Fill overwrites it.
    Check(av_frame_make_writable(frame) >= 0, "frame not writable");
    Fill(frame, i, options.detail);
    frame->pts = i;
    frame->quality = context->global_quality;  // what a fixed quantiser scale reads
    Check(avcodec_send_frame(context, frame) >= 0, "send_frame");
    Drain(context, packet, clip);
  }
  // A null frame marks the end of input, after which Drain picks up packets the encoder held back.
  avcodec_send_frame(context, nullptr);
  Drain(context, packet, clip);
  return clip;
}

// Looks for 00 00 01 and closes the current unit at each hit. In 00 00 00 01 67 42 00 00 00 01 68
// the hits are at 1 and 7; closing at 7 trims the zero at 6 and leaves 67 42. Bytes before the
// first start code are ignored, and empty units are dropped, so callers may read a unit's first
// byte.
std::vector<std::span<const uint8_t>> SplitNals(std::span<const uint8_t> s) {
  std::vector<std::span<const uint8_t>> nals;
  size_t i = 0;
  size_t begin = std::string::npos;
  const auto close = [&](size_t end) {
    while (end > begin && s[end - 1] == 0) --end;  // the zero_byte of the next start code
    if (begin != std::string::npos && end > begin) nals.push_back(s.subspan(begin, end - begin));
  };
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (begin != std::string::npos) close(i);
      begin = i + 3;
      i += 3;
    } else {
      ++i;
    }
  }
  if (begin != std::string::npos) close(s.size());
  return nals;
}

Bytes NormaliseStartCodes(std::span<const uint8_t> annexb) {
  Bytes out;
  for (const auto nal : SplitNals(annexb)) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nal.begin(), nal.end());
  }
  return out;
}

// The H.264 type is the low five bits (0x67 gives 7); the H.265 type is the six bits below the top
// one (0x40 gives 32). The unit must not be empty.
unsigned NalType(bool h265, std::span<const uint8_t> nal) { return h265 ? (nal[0] >> 1) & 0x3f : nal[0] & 0x1f; }

OutOfBand TakeParameterSets(bool h265, const std::vector<Bytes>& packets) {
  OutOfBand out;
  for (const Bytes& packet : packets) {
    Bytes rest;
    for (const auto nal : SplitNals(packet)) {
      const unsigned type = NalType(h265, nal);
      const bool parameterset = h265 ? type >= 32 && type <= 34 : type == 7 || type == 8;
      if (parameterset) {
        out.sets.emplace_back(nal.begin(), nal.end());
      } else {
        rest.insert(rest.end(), {0, 0, 0, 1});
        rest.insert(rest.end(), nal.begin(), nal.end());
      }
    }
    // Pushed even when the packet held nothing but parameter sets, so output indices keep matching
    // the input packets.
    out.packets.push_back(std::move(rest));
  }
  return out;
}

void Packetised::Add(const Bytes& piece) {
  // Pieces of 10, 20 and 5 bytes leave the offsets 10 and 30; the first piece implicitly starts at
  // 0.
  if (!payload.empty()) offsets.push_back(static_cast<uint32_t>(payload.size()));
  payload.insert(payload.end(), piece.begin(), piece.end());
}

// Consecutive parameter sets gather in `stap`, which is flushed before any other unit is added, so
// stream order holds. Even a lone set travels as an aggregate. `mtu` must exceed 2, or the
// fragment loop would not advance.
Packetised PacketiseH264(std::span<const uint8_t> annexb, size_t mtu) {
  Packetised out;
  Bytes stap;
  const auto flush = [&] {
    if (!stap.empty()) out.Add(stap);
    stap.clear();
  };
  for (const auto nal : SplitNals(annexb)) {
    const unsigned type = nal[0] & 0x1f;
    if (type == 7 || type == 8) {
      if (stap.empty()) stap.push_back(static_cast<uint8_t>((nal[0] & 0x60) | 24));
      // The aggregate's header carries the highest NRI of its units: one holding a 0x67 unit
      // starts with 0x78.
      stap[0] = static_cast<uint8_t>(std::max<unsigned>(stap[0] & 0x60, nal[0] & 0x60) | 24);
      Put16(stap, nal.size());
      stap.insert(stap.end(), nal.begin(), nal.end());
      continue;
    }
    flush();
    if (nal.size() <= mtu) {
      out.Add(Bytes(nal.begin(), nal.end()));
      continue;
    }
    const size_t chunk = mtu - 2;
    // Starts at 1 because the NAL header is not sent as data: its bits are split over the two FU
    // bytes. With an mtu of 1400, a unit of 3000 bytes yields fragments of 1398, 1398 and 203 data
    // bytes. A unit that gets here needs at least two, so start and end bits never meet in one
    // fragment.
    for (size_t pos = 1; pos < nal.size(); pos += chunk) {
      const size_t n = std::min(chunk, nal.size() - pos);
      Bytes fu = {static_cast<uint8_t>((nal[0] & 0xe0) | 28),
                  static_cast<uint8_t>((pos == 1 ? 0x80 : 0) | (pos + n == nal.size() ? 0x40 : 0) | type)};
      fu.insert(fu.end(), nal.begin() + static_cast<ptrdiff_t>(pos), nal.begin() + static_cast<ptrdiff_t>(pos + n));
      out.Add(fu);
    }
  }
  flush();
  return out;
}

Packetised PacketiseH265(std::span<const uint8_t> annexb, bool donl, size_t mtu) {
  Packetised out;
  Bytes ap;
  uint16_t don = 0;
  const auto flush = [&] {
    if (!ap.empty()) out.Add(ap);
    ap.clear();
  };
  for (const auto nal : SplitNals(annexb)) {
    const unsigned type = (nal[0] >> 1) & 0x3f;
    if (type >= 32 && type <= 34) {
      if (ap.empty()) {
        ap = {static_cast<uint8_t>(48 << 1), nal[1]};  // layer 0, the units' TID
        if (donl) Put16(ap, don);
      } else if (donl) {
        ap.push_back(1);  // DOND: the next number
      }
      ++don;
      Put16(ap, nal.size());
      ap.insert(ap.end(), nal.begin(), nal.end());
      continue;
    }
    flush();
    // The two-byte NAL header, plus two bytes of DONL when order numbers are sent. A 1400-byte
    // unit thus fits an mtu of 1400 alone, but is fragmented with `donl`.
    const size_t header = donl ? 4 : 2;
    if (nal.size() + header - 2 <= mtu) {
      Bytes single(nal.begin(), nal.begin() + 2);
      if (donl) Put16(single, don);
      single.insert(single.end(), nal.begin() + 2, nal.end());
      out.Add(single);
      ++don;
      continue;
    }
    for (size_t pos = 2; pos < nal.size();) {
      const bool first = pos == 2;
      // Three bytes go to the payload header and FU header, and two more to the DONL that only the
      // first fragment has. At 1400 with `donl`, 3000 bytes split into 1395, 1397 and 206.
      const size_t room = mtu - 3 - (first && donl ? 2 : 0);
      const size_t n = std::min(room, nal.size() - pos);
      // Keeps the top bit and the layer bit of the original first byte and replaces the type by
      // 49: 0x26 becomes 0x62, and its own type 19 moves to the FU header.
      Bytes fu = {static_cast<uint8_t>((nal[0] & 0x81) | (49 << 1)), nal[1],
                  static_cast<uint8_t>((first ? 0x80 : 0) | (pos + n == nal.size() ? 0x40 : 0) | type)};
      if (first && donl) Put16(fu, don);
      fu.insert(fu.end(), nal.begin() + static_cast<ptrdiff_t>(pos), nal.begin() + static_cast<ptrdiff_t>(pos + n));
      out.Add(fu);
      pos += n;
    }
    ++don;
  }
  flush();
  return out;
}

// Walks the marker segments up to SOS. It fails on a missing SOI, a segment that overruns the
// data, 16-bit tables, or no SOS at all; `out` may then be partly filled.
bool StripJpeg(std::span<const uint8_t> j, StrippedJpeg& out) {
  out = {};
  if (j.size() < 4 || j[0] != 0xff || j[1] != 0xd8) return false;
  size_t pos = 2;
  while (pos + 4 <= j.size()) {
    if (j[pos] != 0xff) return false;
    const uint8_t marker = j[pos + 1];
    // The length counts its own two bytes but not the marker, hence the steps of 2 + length.
    const size_t length = Be16(&j[pos + 2]);
    if (pos + 2 + length > j.size()) return false;
    const uint8_t* body = &j[pos + 4];
    if (marker == 0xdb) {
      // A segment can hold several tables, each one a byte of precision and id followed by 64
      // entries. A length of 132 leaves 130 bytes, so tables start at 0 and 65.
      for (size_t at = 0; at + 65 <= length - 2; at += 65) {
        if ((body[at] >> 4) != 0) return false;  // 8-bit tables only
        out.tables.emplace_back(body + at + 1, body + at + 65);
      }
    } else if (marker == 0xc0) {
      // The body is precision, height, width, component count, then the first component's id and
      // sampling factors at byte 7. A picture of 176 x 144 gives 22 and 18 blocks.
      out.height = static_cast<uint8_t>(Be16(body + 1) / 8);
      out.width = static_cast<uint8_t>(Be16(body + 3) / 8);
      out.type = body[7] == 0x21 ? 0 : 1;
    } else if (marker == 0xda) {
      size_t end = j.size();
      if (end >= 2 && j[end - 2] == 0xff && j[end - 1] == 0xd9) end -= 2;
      out.scan.assign(j.begin() + static_cast<ptrdiff_t>(pos + 2 + length), j.begin() + static_cast<ptrdiff_t>(end));
      return true;
    }
    pos += 2 + length;
  }
  return false;
}

// A packet the decoder rejects is skipped and yields no picture, so callers should compare the
// picture count as well as the planes.
std::vector<Picture> ReferenceDecode(const char* name, const std::vector<Bytes>& packets) {
  QuietFFmpeg();
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  Check(codec != nullptr, std::string("no decoder ") + name);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->thread_count = 1;
  Check(avcodec_open2(context, codec, nullptr) >= 0, "cannot open decoder");
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<Picture> pictures;
  for (const auto& bytes : packets) {
    // FFmpeg's bitstream readers may read past the end of the data, so the input needs zeroed
    // padding that packet->size does not count.
    Bytes padded(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    packet->data = padded.data();
    packet->size = static_cast<int>(bytes.size());
    if (avcodec_send_packet(context, packet) < 0) continue;
    while (avcodec_receive_frame(context, frame) >= 0) {
      Picture p;
      p.width = frame->width;
      p.height = frame->height;
      p.format = frame->format;
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
      for (int i = 0; i < 3; ++i) {
        p.plane_width[i] = i == 0 ? frame->width : AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
        p.plane_height[i] = i == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
        // Rows are copied one at a time because linesize can include alignment bytes, which would
        // otherwise enter the comparison.
        for (int y = 0; y < p.plane_height[i]; ++y) {
          const uint8_t* row = frame->data[i] + static_cast<ptrdiff_t>(y) * frame->linesize[i];
          p.planes[i].insert(p.planes[i].end(), row, row + p.plane_width[i]);
        }
      }
      pictures.push_back(std::move(p));
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return pictures;
}

}  // namespace decoder_test
