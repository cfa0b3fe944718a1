/*
 * Passes the events of one stream on to plain function pointers, adding the track id, the token
 * and the caller's pointer to each call. An event whose callback is null is dropped before any
 * work is done on it. H.265, H.264 and JPEG frames are first rebuilt in buffer_, and the callback
 * gets both the original payload and the rebuilt bytes; the other frame kinds pass the payload in
 * both places. The buffer is shared by those three methods and has no lock, so calls on one object
 * must not overlap, nor may a callback feed another such frame to the same object.
 */
#include "qtclient/stream.h"

#include <span>

#include "decoder/annexb.h"
#include "decoder/jpeg_headers.h"

namespace client {

// Only stores its arguments. Several callback types are aliases of one another, so swapping the
// metadata and detector callbacks, or the two audio ones, still compiles; the order has to be
// checked by eye here and in the copy constructor.
Stream::Stream(uint32_t trackid, uint64_t token, ControlStreamEndCallback controlstreamendcallback,
               H265FrameCallback h265framecallback, H264FrameCallback h264framecallback,
               MetadataFrameCallback metadataframecallback, JPEGFrameCallback jpegframecallback,
               MPEG4FrameCallback mpeg4framecallback, ObjectDetectorFrameCallback objectdetectorframecallback,
               PCMFrameCallback pcmframecallback, G711FrameCallback g711framecallback,
               CoralDetectorFrameCallback coraldetectorframecallback, NewCodecIndexCallback newcodecindexcallback,
               void* callbackdata)
    : trackid_(trackid),
      token_(token),
      controlstreamendcallback_(controlstreamendcallback),
      h265framecallback_(h265framecallback),
      h264framecallback_(h264framecallback),
      metadataframecallback_(metadataframecallback),
      jpegframecallback_(jpegframecallback),
      mpeg4framecallback_(mpeg4framecallback),
      objectdetectorframecallback_(objectdetectorframecallback),
      pcmframecallback_(pcmframecallback),
      g711framecallback_(g711framecallback),
      coraldetectorframecallback_(coraldetectorframecallback),
      newcodecindexcallback_(newcodecindexcallback),
      callbackdata_(callbackdata) {}

// Delegates with every field except buffer_, which is why a copy allocates no frame memory. A new
// field must be added to this list as well, or copies lose its value.
Stream::Stream(const Stream& other)
    : Stream(other.trackid_, other.token_, other.controlstreamendcallback_, other.h265framecallback_,
             other.h264framecallback_, other.metadataframecallback_, other.jpegframecallback_,
             other.mpeg4framecallback_, other.objectdetectorframecallback_, other.pcmframecallback_,
             other.g711framecallback_, other.coraldetectorframecallback_, other.newcodecindexcallback_,
             other.callbackdata_) {}

Stream& Stream::operator=(const Stream& other) {
  // The buffer is set aside first because the next statement replaces every field, buffer_
  // included, with those of a fresh copy. That statement assigns from a temporary and so picks the
  // defaulted move assignment; it does not call this operator again.
  std::vector<uint8_t> buffer = std::move(buffer_);
  *this = Stream(other);
  // Putting the old buffer back keeps its capacity for the next frame. Self-assignment works too,
  // since the temporary is built from fields that are still intact.
  buffer_ = std::move(buffer);
  return *this;
}

void Stream::ControlStreamEnd(uint64_t requestindex, uint16_t code) {
  if (controlstreamendcallback_) controlstreamendcallback_(trackid_, token_, requestindex, code, callbackdata_);
}

void Stream::H265Frame(uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence,
                       float progress, const uint8_t* signature, size_t signaturesize, bool donl,
                       const uint32_t* offsets, size_t offsetcount, const uint8_t* payload, size_t payloadsize) {
  // Tested before the conversion, so a stream without this callback does not pay for rebuilding
  // frames.
  if (!h265framecallback_) return;
  // A non-zero result or an empty output drops the frame without telling the caller. The payload
  // must not point into buffer_, which is the output here.
  if (decoder::H265ToAnnexB(donl, offsets, offsetcount, payload, payloadsize, buffer_) != 0 || buffer_.empty()) return;
  // The argument order differs from this method's own: the payload comes before donl and the
  // offsets, and the rebuilt bytes follow last.
  h265framecallback_(trackid_, token_, requestindex, codecindex, marker, timestamp, sequence, progress, signature,
                     signaturesize, payload, payloadsize, donl, offsets, offsetcount, buffer_.data(), buffer_.size(),
                     callbackdata_);
}

void Stream::H264Frame(uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence,
                       float progress, const uint8_t* signature, size_t signaturesize, const uint32_t* offsets,
                       size_t offsetcount, const uint8_t* payload, size_t payloadsize) {
  if (!h264framecallback_) return;
  // Works as in H265Frame, but without the donl flag, which H.264 frames do not have here.
  if (decoder::H264ToAnnexB(offsets, offsetcount, payload, payloadsize, buffer_) != 0 || buffer_.empty()) return;
  h264framecallback_(trackid_, token_, requestindex, codecindex, marker, timestamp, sequence, progress, signature,
                     signaturesize, payload, payloadsize, offsets, offsetcount, buffer_.data(), buffer_.size(),
                     callbackdata_);
}

void Stream::MetadataFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                           float progress, const uint8_t* signature, size_t signaturesize, uint16_t version,
                           const uint8_t* payload, size_t payloadsize) {
  if (!metadataframecallback_) return;
  // Metadata needs no rebuilding, so the payload is given a second time as the data and buffer_ is
  // left alone. A callback can thus read the data arguments for every frame kind.
  metadataframecallback_(trackid_, token_, requestindex, codecindex, timestamp, sequence, progress, signature,
                         signaturesize, version, payload, payloadsize, payload, payloadsize, callbackdata_);
}

void Stream::JPEGFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                       float progress, const uint8_t* signature, size_t signaturesize, uint16_t restartinterval,
                       uint32_t typespecific, uint8_t type, uint8_t q, uint8_t width, uint8_t height,
                       const uint8_t* lqt, const uint8_t* cqt, const uint8_t* payload, size_t payloadsize) {
  // A payload of fewer than 8 bytes is dropped: one of 7 bytes causes no callback, one of 8 goes
  // on.
  if (!jpegframecallback_ || payloadsize < 8) return;
  // The dispatch hands a quantisation table on only when it holds its 64 bytes.
  decoder::MakeJPEGHeaders(restartinterval, typespecific, type, q, width, height,
                           std::span<const uint8_t>(lqt, lqt != nullptr ? 64 : 0),
                           std::span<const uint8_t>(cqt, cqt != nullptr ? 64 : 0), buffer_);
  // The headers have to be in the buffer before this, since the scan data is appended behind them.
  // With 600 bytes of headers and a payload of 5000, the callback gets 5600 bytes of data.
  buffer_.insert(buffer_.end(), payload, payload + payloadsize);
  // The table pointers are passed on as they came, so the callback has to expect null for either
  // of them.
  jpegframecallback_(trackid_, token_, requestindex, codecindex, timestamp, sequence, progress, signature,
                     signaturesize, payload, payloadsize, restartinterval, typespecific, type, q, width, height, lqt,
                     cqt, buffer_.data(), buffer_.size(), callbackdata_);
}

void Stream::MPEG4Frame(uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence,
                        float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                        size_t payloadsize) {
  if (!mpeg4framecallback_) return;
  // The marker is passed on as in the H.264 and H.265 callbacks, but the payload goes out
  // unconverted.
  mpeg4framecallback_(trackid_, token_, requestindex, codecindex, marker, timestamp, sequence, progress, signature,
                      signaturesize, payload, payloadsize, payload, payloadsize, callbackdata_);
}

void Stream::ObjectDetectorFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                                 float progress, const uint8_t* signature, size_t signaturesize, uint16_t version,
                                 const uint8_t* payload, size_t payloadsize) {
  if (!objectdetectorframecallback_) return;
  objectdetectorframecallback_(trackid_, token_, requestindex, codecindex, timestamp, sequence, progress, signature,
                               signaturesize, version, payload, payloadsize, payload, payloadsize, callbackdata_);
}

void Stream::PCMFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                      float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                      size_t payloadsize) {
  if (!pcmframecallback_) return;
  // Samples are neither decoded nor copied; both pointers refer to the bytes the caller passed in.
  pcmframecallback_(trackid_, token_, requestindex, codecindex, timestamp, sequence, progress, signature,
                    signaturesize, payload, payloadsize, payload, payloadsize, callbackdata_);
}

void Stream::G711Frame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                       float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                       size_t payloadsize) {
  if (!g711framecallback_) return;
  g711framecallback_(trackid_, token_, requestindex, codecindex, timestamp, sequence, progress, signature,
                     signaturesize, payload, payloadsize, payload, payloadsize, callbackdata_);
}

void Stream::CoralDetectorFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                                float progress, const uint8_t* signature, size_t signaturesize, uint16_t version,
                                const uint8_t* payload, size_t payloadsize) {
  if (!coraldetectorframecallback_) return;
  coraldetectorframecallback_(trackid_, token_, requestindex, codecindex, timestamp, sequence, progress, signature,
                              signaturesize, version, payload, payloadsize, payload, payloadsize, callbackdata_);
}

void Stream::NewCodecIndex(uint64_t id, uint8_t codec, const std::string& parameters, uint64_t timestamp) {
  // The parameters go by reference, so a callback that wants to keep the text has to copy it.
  if (newcodecindexcallback_) newcodecindexcallback_(trackid_, token_, id, codec, parameters, timestamp, callbackdata_);
}

}  // namespace client
