// Stream and search requests. Every body is scalars only; an empty optional travels as 0,
// which like every other default is left out.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/searches_generated.h"
#include "client/schema/streams_generated.h"

namespace quarvex::client {

// Turns stream, search and snapshot requests into FlatBuffers bodies and hands each one to
// AppendFrame under its own message kind. ControlStream and ControlStream4 are written out because
// their optional arguments must be turned into plain numbers first; the other senders come from
// QUARVEX_SEND_CREATED, whose parameter lists repeat those in QUARVEX_REQUESTS_STREAM and must
// stay in step with them. The two written-out senders share builder_, so a request has to be
// finished and framed before the next one clears it.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_STREAM)

void Client::SendControlStream(uint64_t token, uint64_t requestindex, bool flag1, bool flag2, bool flag3,
                               const boost::optional<uint64_t>& optional1, const boost::optional<uint64_t>& optional2,
                               const boost::optional<uint64_t>& optional3, bool flag4) {
  // Clear comes first: builder_ may still hold an earlier finished request, and FlatBuffers does
  // not take a new table into a finished buffer.
  builder_.Clear();
  // An optional holding 0 gives the same body as an empty one: 7, empty and 0 are passed on as 7,
  // 0, 0.
  builder_.Finish(quarvex::CreateControlStreamRequest(builder_, token, requestindex, flag1, flag2, flag3,
                                                      optional1.value_or(0), optional2.value_or(0),
                                                      optional3.value_or(0), flag4));
  // The pointer leads into builder_'s own buffer and is good only until the builder is next
  // changed.
  AppendFrame(quarvex::Message{kinds::controlstream::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendControlStream4(uint64_t token, const boost::optional<uint64_t>& requestindex) {
  builder_.Clear();
  // Index 0 and no index give the same body here, so the two cannot be told apart from the
  // request.
  builder_.Finish(quarvex::CreateControlStream4Request(builder_, token, requestindex.value_or(0)));
  AppendFrame(quarvex::Message{kinds::controlstream4::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// clang-format off
QUARVEX_SEND_CREATED(ControlStream2, controlstream2, (uint64_t token, uint64_t requestindex, bool flag, uint64_t value), (token, requestindex, flag, value))
QUARVEX_SEND_CREATED(ControlStream3, controlstream3, (uint64_t token, uint64_t requestindex), (token, requestindex))
QUARVEX_SEND_CREATED(CreateStream, createstream, (uint64_t recordingtoken, uint32_t trackid), (recordingtoken, trackid))
QUARVEX_SEND_CREATED(DestroyStream, destroystream, (uint64_t token), (token))
QUARVEX_SEND_CREATED(CreateFindMotion, createfindmotion, (uint64_t recordingtoken, uint32_t trackid, uint64_t start, uint64_t end, float x, float y, float width, float height, float value, bool flag), (recordingtoken, trackid, start, end, x, y, width, height, value, flag))
QUARVEX_SEND_CREATED(DestroyFindMotion, destroyfindmotion, (uint64_t token), (token))
QUARVEX_SEND_CREATED(GetSnapshot, getsnapshot, (uint64_t recordingtoken, uint32_t trackid, uint64_t time, float x, float y, float width, float height), (recordingtoken, trackid, time, x, y, width, height))
QUARVEX_SEND_CREATED(CreateFindObject, createfindobject, (uint64_t recordingtoken, uint32_t trackid, uint64_t start, uint64_t end, float x, float y, float width, float height), (recordingtoken, trackid, start, end, x, y, width, height))
QUARVEX_SEND_CREATED(DestroyFindObject, destroyfindobject, (uint64_t token), (token))
// clang-format on

}  // namespace quarvex::client
