/*
 * Lists stream messages as pairs of body and expected text, sorted by message number. Rows writes
 * each body with the schema's Create functions and puts the line expected for it right beside it,
 * MakeBodies sorts the rows, and StreamBodies builds the list on first use and then hands out the
 * same one. Body and text are written independently, so a change to an argument needs the same
 * change in its line. Media frames go through StreamFrame, which joins a table and its media; the
 * stream-end and codec-index messages are a table alone.
 */
#include "support/dispatch_client/stream_bodies.h"

#include <algorithm>

#include <flatbuffers/flatbuffers.h>

#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"
#include "support/stream_frames/stream_frames.h"

namespace quarvex::client::testing {

namespace {

using FBB = flatbuffers::FlatBufferBuilder;

// Several expected lines spell these bytes out as 0000000165aabbcc with payloadsize=8, so they
// change together with this constant.
const Bytes kMedia = {0, 0, 0, 1, 0x65, 0xAA, 0xBB, 0xCC};

// Spells out the hex of a table filled with one value; a count of 0 or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<StreamBody> Rows() {
  const std::vector<uint8_t> signature = {0x0a, 0x0b};
  // Round brackets give 64 copies of one value; braces would give the two elements 64 and 1. The
  // lines below match this with 64 repeats of "01" and "02".
  const std::vector<uint8_t> lqt(64, 1), cqt(64, 2);
  // An H.264 frame as a camera sends it: a STAP-A with SPS and PPS, then an IDR slice in two
  // FU-A fragments.
  const Bytes h264 = {0x78, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1f, 0x00, 0x04, 0x68, 0xce,
                      0x3c, 0x80, 0x7c, 0x85, 0x88, 0x84, 0x7c, 0x45, 0xaa, 0xbb};
  // The same for H.265: an aggregation packet with VPS and SPS, then an IDR in two fragments.
  const Bytes h265 = {0x60, 0x01, 0x00, 0x04, 0x40, 0x01, 0x0c, 0x01, 0x00, 0x04, 0x42,
                      0x01, 0x01, 0x01, 0x62, 0x01, 0x93, 0xaf, 0x62, 0x01, 0x53, 0xcc};
  // Rows can stand in any order, as MakeBodies sorts them, but rows with the same number keep the
  // order written here. Vectors and strings made inside a Create call's arguments are complete
  // before its table is opened, as FlatBuffers requires.
  return {
      {8010, StreamFrame(FinishTable([&](FBB& b) {
                           const std::vector<uint32_t> offsets = {4, 6};
                           return quarvex::CreateH264Frame(b, 7, 2, 3, true, 1000, -5, 0.5f, b.CreateVector(signature),
                                                           b.CreateVector(offsets));
                         }),
                         kMedia),
       "H264Frame token=7 requestindex=2 codecindex=3 marker=true timestamp=1000 sequence=-5 progress=0.5 "
       "signature=0a0b signaturesize=2 offsets=[4, 6] offsetcount=2 payload=0000000165aabbcc payloadsize=8"},
      // No media at all: n + 4 is the whole body.
      {8010, StreamFrame(FinishTable([&](FBB& b) {
                           // The offsets argument is left off, so the field is absent and prints
                           // as offsets=null with a count of 0, while the missing media prints as
                           // an empty payload.
                           return quarvex::CreateH264Frame(b, 7, 2, 3, true, 1000, -5, 0.5f, b.CreateVector(signature));
                         }),
                         {}),
       "H264Frame token=7 requestindex=2 codecindex=3 marker=true timestamp=1000 sequence=-5 progress=0.5 "
       "signature=0a0b signaturesize=2 offsets=null offsetcount=0 payload= payloadsize=0"},
      {8010, StreamFrame(FinishTable([](FBB& b) {
                           // These are the places where the second and third packets start; the
                           // first, at 0, is not listed. The STAP-A takes 1 + (2 + 4) + (2 + 4) =
                           // 13 bytes and the first fragment 4, which gives 13 and 17, and the
                           // last fragment ends at 21, the payload size.
                           const std::vector<uint32_t> offsets = {13, 17};
                           // The four zeros before the offsets are timestamp, sequence, progress
                           // and a null signature, hence signature=null in the line.
                           return quarvex::CreateH264Frame(b, 2, 0, 0, true, 0, 0, 0, 0, b.CreateVector(offsets));
                         }),
                         h264),
       "H264Frame token=2 requestindex=0 codecindex=0 marker=true timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 offsets=[13, 17] offsetcount=2 payload=7800046742001f000468ce3c807c8588847c45aabb "
       "payloadsize=21"},
      {8012, StreamFrame(FinishTable([&](FBB& b) {
                           // Most numbers differ from their neighbours, so exchanged arguments
                           // show up in the line. The frame has no offsets field.
                           return quarvex::CreateJPEGFrame(b, 2, 1, 2, 3, 4, 0.25f, 0, 0, 0, 1, 255, 8, 6,
                                                           b.CreateVector(lqt), b.CreateVector(cqt));
                         }),
                         Bytes(8, 0x11)),
       "JPEGFrame token=2 requestindex=1 codecindex=2 timestamp=3 sequence=4 progress=0.25 signature=null "
       "signaturesize=0 restartinterval=0 typespecific=0 type=1 q=255 width=8 height=6 lqt=" +
           Repeat("01", 64) + " cqt=" + Repeat("02", 64) + " payload=1111111111111111 payloadsize=8"},
      // The version of the metadata and detector frames defaults to 1.
      {8013, StreamFrame(FinishTable([](FBB& b) { return quarvex::CreateMetadataFrame(b, 5); }), {3}),
       "MetadataFrame token=5 requestindex=0 codecindex=0 timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 type=1 payload=03 payloadsize=1"},
      {8014, StreamFrame(FinishTable([](FBB& b) { return quarvex::CreateMPEG4Frame(b, 4); }), {1, 2}),
       "MPEG4Frame token=4 requestindex=0 codecindex=0 marker=false timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 payload=0102 payloadsize=2"},
      {8054, StreamFrame(FinishTable([](FBB& b) {
                           // The only row with donl=true, so the flag is seen in both states
                           // across the two H.265 rows.
                           const std::vector<uint32_t> offsets = {2};
                           return quarvex::CreateH265Frame(b, 1, 0, 0, false, 0, 0, 0, 0, true, b.CreateVector(offsets));
                         }),
                         kMedia),
       "H265Frame token=1 requestindex=0 codecindex=0 marker=false timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 donl=true offsets=[2] offsetcount=1 payload=0000000165aabbcc payloadsize=8"},
      {8054, StreamFrame(FinishTable([](FBB& b) {
                           // Counted as for H.264, but the packet header has 2 bytes: 2 + (2 + 4)
                           // + (2 + 4) = 14, then a 4-byte fragment up to 18 and another up to 22.
                           const std::vector<uint32_t> offsets = {14, 18};
                           return quarvex::CreateH265Frame(b, 2, 0, 0, true, 0, 0, 0, 0, false, b.CreateVector(offsets));
                         }),
                         h265),
       "H265Frame token=2 requestindex=0 codecindex=0 marker=true timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 donl=false offsets=[14, 18] offsetcount=2 payload=6001000440010c010004420101016201"
       "93af620153cc payloadsize=22"},
      {8066, StreamFrame(FinishTable([](FBB& b) { return quarvex::CreateObjectDetectorFrame(b, 6); }), {}),
       "ObjectDetectorFrame token=6 requestindex=0 codecindex=0 timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 type=1 payload= payloadsize=0"},
      {8132, StreamFrame(FinishTable([](FBB& b) { return quarvex::CreateCoralDetectorFrame(b, 6); }), {}),
       "CoralDetectorFrame token=6 requestindex=0 codecindex=0 timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 type=1 payload= payloadsize=0"},
      {8085, StreamFrame(FinishTable([](FBB& b) { return quarvex::CreatePCMFrame(b, 8); }), {9}),
       "PCMFrame token=8 requestindex=0 codecindex=0 timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 payload=09 payloadsize=1"},
      {8086, StreamFrame(FinishTable([](FBB& b) { return quarvex::CreateG711Frame(b, 8); }), {9}),
       "G711Frame token=8 requestindex=0 codecindex=0 timestamp=0 sequence=0 progress=0 signature=null "
       "signaturesize=0 payload=09 payloadsize=1"},
      {8000, FinishTable([](FBB& b) { return quarvex::CreateControlStreamEnd(b, 3, 4, 5); }),
       "ControlStreamEnd token=3 requestindex=4 code=5"},
      {8015, FinishTable([](FBB& b) {
         // The inner table and its string are arguments, so they are finished before the outer
         // table starts. The next row leaves out the string, and its line shows empty quotes
         // rather than null.
         return quarvex::CreateNewCodecIndex(b, 3, quarvex::CreateCodecIndex(b, 1, 2, b.CreateString("sprop"), 9));
       }),
       "NewCodecIndex token=3 id=1 codec=2 parameters=\"sprop\" timestamp=9"},
      {8015, FinishTable([](FBB& b) { return quarvex::CreateNewCodecIndex(b, 3, quarvex::CreateCodecIndex(b, 1)); }),
       "NewCodecIndex token=3 id=1 codec=0 parameters=\"\" timestamp=0"},
  };
}

std::vector<StreamBody> MakeBodies() {
  std::vector<StreamBody> rows = Rows();
  // The sort must be stable to keep the three 8010 rows, and the pairs for 8015 and 8054, in their
  // written order. The 8000 row, near the end of the source, comes first, and 8132 moves behind
  // 8085 and 8086.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const StreamBody& a, const StreamBody& b) { return a.number < b.number; });
  return rows;
}

}  // namespace

// The list is built once, on the first call, and C++ guards that step between threads. The
// reference stays valid until the program shuts down. Call it only once static initialisation is
// over, because the rows read kMedia.
const std::vector<StreamBody>& StreamBodies() {
  static const std::vector<StreamBody> bodies = MakeBodies();
  return bodies;
}

}  // namespace quarvex::client::testing
