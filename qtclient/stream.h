/*
 * Declares the callback signatures of a media stream and the class that calls them. A Stream is
 * set up with its callbacks, WithToken derives a copy bound to the token the server gave, and the
 * event methods of that copy then fill in track id, token and caller pointer on each call. Every
 * frame callback ends in data, its size and the caller's pointer, where data is either rebuilt
 * bytes or the payload itself. Copies share the callbacks and the pointer but never the scratch
 * buffer.
 */
#pragma once
// One media stream open on a connection: the caller's plain callbacks and pointer, and a
// scratch buffer in which H.264, H.265 and JPEG frames are rebuilt into bytes a decoder takes.
// Pointers handed to a callback are valid only while it runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace client {

using ControlStreamEndCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint16_t code,
                                          void* callbackdata);
using H265FrameCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t codecindex,
                                   bool marker, uint64_t timestamp, int64_t sequence, float progress,
                                   const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                                   size_t payloadsize, bool donl, const uint32_t* offsets, size_t offsetcount,
                                   const uint8_t* data, size_t datasize, void* callbackdata);
using H264FrameCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t codecindex,
                                   bool marker, uint64_t timestamp, int64_t sequence, float progress,
                                   const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                                   size_t payloadsize, const uint32_t* offsets, size_t offsetcount,
                                   const uint8_t* data, size_t datasize, void* callbackdata);
// The metadata and the two detector frames.
using MetadataFrameCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t codecindex,
                                       uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature,
                                       size_t signaturesize, uint16_t version, const uint8_t* payload,
                                       size_t payloadsize, const uint8_t* data, size_t datasize, void* callbackdata);
using ObjectDetectorFrameCallback = MetadataFrameCallback;
using CoralDetectorFrameCallback = MetadataFrameCallback;
using JPEGFrameCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t codecindex,
                                   uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature,
                                   size_t signaturesize, const uint8_t* payload, size_t payloadsize,
                                   uint16_t restartinterval, uint32_t typespecific, uint8_t type, uint8_t q,
                                   uint8_t width, uint8_t height, const uint8_t* lqt, const uint8_t* cqt,
                                   const uint8_t* data, size_t datasize, void* callbackdata);
using MPEG4FrameCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t codecindex,
                                    bool marker, uint64_t timestamp, int64_t sequence, float progress,
                                    const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                                    size_t payloadsize, const uint8_t* data, size_t datasize, void* callbackdata);
// The two audio frames.
using PCMFrameCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t codecindex,
                                  uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature,
                                  size_t signaturesize, const uint8_t* payload, size_t payloadsize,
                                  const uint8_t* data, size_t datasize, void* callbackdata);
using G711FrameCallback = PCMFrameCallback;
using NewCodecIndexCallback = void (*)(uint32_t trackid, uint64_t token, uint64_t id, uint8_t codec,
                                       const std::string& parameters, uint64_t timestamp, void* callbackdata);

// A value type without locking: the event methods are not const, and three of them write to the
// buffer, so one object serves one caller at a time. It owns nothing but that buffer.
class Stream {
 public:
  // Any callback may be null, which turns that event off. The token given here can be provisional,
  // since WithToken replaces it in a copy.
  Stream(uint32_t trackid, uint64_t token, ControlStreamEndCallback controlstreamendcallback,
         H265FrameCallback h265framecallback, H264FrameCallback h264framecallback,
         MetadataFrameCallback metadataframecallback, JPEGFrameCallback jpegframecallback,
         MPEG4FrameCallback mpeg4framecallback, ObjectDetectorFrameCallback objectdetectorframecallback,
         PCMFrameCallback pcmframecallback, G711FrameCallback g711framecallback,
         CoralDetectorFrameCallback coraldetectorframecallback, NewCodecIndexCallback newcodecindexcallback,
         void* callbackdata);
  // A copy starts with an empty buffer; an assigned-to record keeps its own.
  Stream(const Stream& other);
  // Takes over the other record's identity and callbacks while the memory already allocated for
  // frames stays in use.
  Stream& operator=(const Stream& other);
  // A move hands the buffer over along with the rest. Being noexcept, it lets a std::vector of
  // streams move its elements when it grows; copying them would discard their buffers.
  Stream(Stream&&) noexcept = default;
  // In contrast to copy assignment this replaces the buffer too. The copy assignment relies on it
  // to take over a temporary.
  Stream& operator=(Stream&&) noexcept = default;

  // This record's callbacks for the stream that the server named `token`.
  Stream WithToken(uint64_t token) const {
    // The copy constructor leaves the buffer behind, so the new stream allocates its own at its
    // first rebuilt frame and this record remains usable as a template.
    Stream stream(*this);
    stream.token_ = token;
    return stream;
  }

  uint32_t GetTrackId() const { return trackid_; }
  uint64_t GetToken() const { return token_; }

  // One per stream event, with the event's arguments but its token.
  void ControlStreamEnd(uint64_t requestindex, uint16_t code);
  // The offsets and the donl flag describe how the payload is divided and are needed to rebuild
  // it; a frame that cannot be rebuilt is dropped. The signature is passed on unchanged.
  void H265Frame(uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence,
                 float progress, const uint8_t* signature, size_t signaturesize, bool donl, const uint32_t* offsets,
                 size_t offsetcount, const uint8_t* payload, size_t payloadsize);
  // Shares the scratch buffer with H265Frame and JPEGFrame, so the rebuilt bytes last only until
  // the next of these calls.
  void H264Frame(uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence,
                 float progress, const uint8_t* signature, size_t signaturesize, const uint32_t* offsets,
                 size_t offsetcount, const uint8_t* payload, size_t payloadsize);
  // The version is handed to the callback as it came and does not affect how the payload is
  // treated.
  void MetadataFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress,
                     const uint8_t* signature, size_t signaturesize, uint16_t version, const uint8_t* payload,
                     size_t payloadsize);
  // `lqt` and `cqt` are null where the event's table was absent or shorter than 64 bytes. The
  // headers are made as decoder::MakeJPEGHeaders makes them: a frame that carries its own tables
  // but lacks the luma table goes on with its payload alone, without headers; one that lacks
  // only the chroma table uses its luma table for chroma too.
  void JPEGFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress,
                 const uint8_t* signature, size_t signaturesize, uint16_t restartinterval, uint32_t typespecific,
                 uint8_t type, uint8_t q, uint8_t width, uint8_t height, const uint8_t* lqt, const uint8_t* cqt,
                 const uint8_t* payload, size_t payloadsize);
  // Takes no offsets, because the payload is delivered as it is, in one piece.
  void MPEG4Frame(uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence,
                  float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload,
                  size_t payloadsize);
  // Has the same parameters as MetadataFrame and differs only in which callback it reaches, so a
  // mix-up between the two compiles.
  void ObjectDetectorFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                           float progress, const uint8_t* signature, size_t signaturesize, uint16_t version,
                           const uint8_t* payload, size_t payloadsize);
  // Carries neither marker nor version, and no sample format: that has to be known from elsewhere,
  // with codecindex as the link to it.
  void PCMFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress,
                const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize);
  void G711Frame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress,
                 const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize);
  // Reaches its own callback, separate from that of ObjectDetectorFrame, although both have the
  // same type.
  void CoralDetectorFrame(uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence,
                          float progress, const uint8_t* signature, size_t signaturesize, uint16_t version,
                          const uint8_t* payload, size_t payloadsize);
  // Takes no request index, unlike the other events, so its callback cannot tell from the
  // arguments which request it belongs to.
  void NewCodecIndex(uint64_t id, uint8_t codec, const std::string& parameters, uint64_t timestamp);

 private:
  // Set by the constructor and handed back in every callback, which lets one function serve
  // several tracks.
  uint32_t trackid_;
  // WithToken changes this in its copy only; the record it was called on keeps its own token.
  uint64_t token_;
  // The callback fields are plain function pointers, so they cannot carry state of their own; what
  // a callback needs has to be reached through callbackdata_.
  ControlStreamEndCallback controlstreamendcallback_;
  H265FrameCallback h265framecallback_;
  H264FrameCallback h264framecallback_;
  MetadataFrameCallback metadataframecallback_;
  JPEGFrameCallback jpegframecallback_;
  MPEG4FrameCallback mpeg4framecallback_;
  ObjectDetectorFrameCallback objectdetectorframecallback_;
  PCMFrameCallback pcmframecallback_;
  G711FrameCallback g711framecallback_;
  CoralDetectorFrameCallback coraldetectorframecallback_;
  NewCodecIndexCallback newcodecindexcallback_;
  // Not owned and never dereferenced here. Copies hold the same pointer, so its target has to
  // outlive all of them for as long as events may arrive.
  void* callbackdata_;
  // Kept between frames so that its capacity can be reused. Its contents mean something only from
  // the rebuilding of a frame to the end of that frame's callback.
  std::vector<uint8_t> buffer_;
};

}  // namespace client
