// The stream events. A frame's body is a 32-bit little-endian table length n, the table, then
// the media bytes, which are handed on unread. Pointers given to a callback point into the
// received frame (or into the table's aligned copy) and are valid while it runs.

#include <cstring>
#include <vector>

#include "client/event_case_reading.h"
#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"

namespace quarvex::client {

using namespace events;

namespace {

// A vector handed on in place: its first element and its length, or null and 0.
template <typename T>
struct Span {
  const T* data = nullptr;
  size_t size = 0;
};

template <typename T>
Span<T> InPlace(const flatbuffers::Vector<T>* vector) {
  if (vector == nullptr) return {};
  return {vector->data(), vector->size()};
}

// A quantisation table is 64 bytes; a shorter one would be read past its end, so it counts as
// absent (the picture cannot be rebuilt when it is needed).
const uint8_t* Quantisation(const flatbuffers::Vector<uint8_t>* table) {
  if (table == nullptr || table->size() < 64) return nullptr;
  return table->data();
}

// The offsets of an H.264 or H.265 frame's later pieces must rise and stay within the media.
bool OffsetsFit(Span<uint32_t> offsets, uint64_t media) {
  uint64_t previous = 0;
  for (size_t i = 0; i < offsets.size; ++i) {
    const uint64_t offset = offsets.data[i];
    if (offset < previous || offset > media) return false;
    previous = offset;
  }
  return true;
}

// A length-prefixed frame: verifies the table in an aligned copy of its own and calls `read`
// with it and the media bytes. Every bound is checked in 64 bits before it is used.
template <typename Table, typename Read>
void RunFrame(FrameBody& body, Read read) {
  const std::span<const uint8_t> bytes = body.Read();
  if (bytes.size() < 4) return;
  const uint64_t n = uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 | uint64_t{bytes[2]} << 16 |
                     uint64_t{bytes[3]} << 24;
  if (n > bytes.size() - 4) return;
  std::vector<uint64_t> aligned((n + 7) / 8);
  if (n != 0) std::memcpy(aligned.data(), bytes.data() + 4, n);
  const std::span<const uint8_t> table(reinterpret_cast<const uint8_t*>(aligned.data()), n);
  const Table* root = schema::ReadBody<Table>(table);
  if (root == nullptr) return;
  read(*root, bytes.data() + 4 + n, static_cast<size_t>(bytes.size() - 4 - n));
}

}  // namespace

// 8000: the end of a stream's request.
QUARVEX_EVENT_CASE(8000, ControlStreamEnd) { client.ControlStreamEnd(table.token(), table.playrequestindex(), table.error()); }

// 8015: a stream's new codec index; without its index table the frame is dropped.
QUARVEX_EVENT_CASE(8015, NewCodecIndex) {
  const quarvex::CodecIndex* index = table.codecindex();
  if (index == nullptr) return;
  client.NewCodecIndex(table.streamtoken(), index->id(), As<quarvex::Codec>(index->codec()),
                       Text(index->parameters(), budget), index->timestamp());
}

// The frames deliver whatever the error bit says, but for the two detector frames.
void EventCase<8010>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::H264Frame>(body, [&](const quarvex::H264Frame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    const Span<uint32_t> offsets = InPlace(t.offsets());
    if (!OffsetsFit(offsets, size)) return;
    client.H264Frame(t.token(), t.playrequestindex(), t.codecindex(), t.marker(), t.timestamp(), t.sequence(),
                     t.progress(), signature.data, signature.size, offsets.data, offsets.size, media, size);
  });
}

void EventCase<8054>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::H265Frame>(body, [&](const quarvex::H265Frame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    const Span<uint32_t> offsets = InPlace(t.offsets());
    if (!OffsetsFit(offsets, size)) return;
    client.H265Frame(t.token(), t.playrequestindex(), t.codecindex(), t.marker(), t.timestamp(), t.sequence(),
                     t.progress(), signature.data, signature.size, t.donl(), offsets.data, offsets.size, media, size);
  });
}

void EventCase<8014>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::MPEG4Frame>(body, [&](const quarvex::MPEG4Frame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    client.MPEG4Frame(t.token(), t.playrequestindex(), t.codecindex(), t.marker(), t.timestamp(), t.sequence(),
                      t.progress(), signature.data, signature.size, media, size);
  });
}

void EventCase<8012>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::JPEGFrame>(body, [&](const quarvex::JPEGFrame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    client.JPEGFrame(t.token(), t.playrequestindex(), t.codecindex(), t.timestamp(), t.sequence(), t.progress(),
                     signature.data, signature.size, t.restartinterval(), t.typespecific(), t.type(), t.q(),
                     t.width(), t.height(), Quantisation(t.lqt()), Quantisation(t.cqt()), media, size);
  });
}

void EventCase<8013>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::MetadataFrame>(body, [&](const quarvex::MetadataFrame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    client.MetadataFrame(t.token(), t.playrequestindex(), t.codecindex(), t.timestamp(), t.sequence(), t.progress(),
                         signature.data, signature.size, t.metadataversion(), media, size);
  });
}

void EventCase<8066>::Handle(Client& client, bool error, FrameBody& body) {
  if (error) return;
  RunFrame<quarvex::ObjectDetectorFrame>(
      body, [&](const quarvex::ObjectDetectorFrame& t, const uint8_t* media, size_t size) {
        const Span<uint8_t> signature = InPlace(t.signature());
        client.ObjectDetectorFrame(t.token(), t.playrequestindex(), t.codecindex(), t.timestamp(), t.sequence(),
                                   t.progress(), signature.data, signature.size, t.objectdetectorversion(), media, size);
      });
}

void EventCase<8132>::Handle(Client& client, bool error, FrameBody& body) {
  if (error) return;
  RunFrame<quarvex::CoralDetectorFrame>(
      body, [&](const quarvex::CoralDetectorFrame& t, const uint8_t* media, size_t size) {
        const Span<uint8_t> signature = InPlace(t.signature());
        client.CoralDetectorFrame(t.token(), t.playrequestindex(), t.codecindex(), t.timestamp(), t.sequence(),
                                  t.progress(), signature.data, signature.size, t.coraldetectorversion(), media, size);
      });
}

void EventCase<8085>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::PCMFrame>(body, [&](const quarvex::PCMFrame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    client.PCMFrame(t.token(), t.playrequestindex(), t.codecindex(), t.timestamp(), t.sequence(), t.progress(),
                    signature.data, signature.size, media, size);
  });
}

void EventCase<8086>::Handle(Client& client, bool, FrameBody& body) {
  RunFrame<quarvex::G711Frame>(body, [&](const quarvex::G711Frame& t, const uint8_t* media, size_t size) {
    const Span<uint8_t> signature = InPlace(t.signature());
    client.G711Frame(t.token(), t.playrequestindex(), t.codecindex(), t.timestamp(), t.sequence(), t.progress(),
                     signature.data, signature.size, media, size);
  });
}

}  // namespace quarvex::client
