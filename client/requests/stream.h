#pragma once
// Stream and search requests: a stream or a search is named by the token its Create request returned.
#include <cstdint>

#include <boost/optional/optional.hpp>
// clang-format off
#define QUARVEX_REQUESTS_STREAM(X) \
  X(ControlStream, controlstream, (uint64_t token, uint64_t requestindex, bool flag1, bool flag2, bool flag3, const boost::optional<uint64_t>& optional1, const boost::optional<uint64_t>& optional2, const boost::optional<uint64_t>& optional3, bool flag4), (token, requestindex, flag1, flag2, flag3, optional1, optional2, optional3, flag4)) \
  X(ControlStream2, controlstream2, (uint64_t token, uint64_t requestindex, bool flag, uint64_t value), (token, requestindex, flag, value)) \
  X(ControlStream3, controlstream3, (uint64_t token, uint64_t requestindex), (token, requestindex)) \
  X(ControlStream4, controlstream4, (uint64_t token, const boost::optional<uint64_t>& requestindex), (token, requestindex)) \
  X(CreateStream, createstream, (uint64_t recordingtoken, uint32_t trackid), (recordingtoken, trackid)) \
  X(DestroyStream, destroystream, (uint64_t token), (token)) \
  X(CreateFindMotion, createfindmotion, (uint64_t recordingtoken, uint32_t trackid, uint64_t start, uint64_t end, float x, float y, float width, float height, float value, bool flag), (recordingtoken, trackid, start, end, x, y, width, height, value, flag)) \
  X(DestroyFindMotion, destroyfindmotion, (uint64_t token), (token)) \
  X(GetSnapshot, getsnapshot, (uint64_t recordingtoken, uint32_t trackid, uint64_t time, float x, float y, float width, float height), (recordingtoken, trackid, time, x, y, width, height)) \
  X(CreateFindObject, createfindobject, (uint64_t recordingtoken, uint32_t trackid, uint64_t start, uint64_t end, float x, float y, float width, float height), (recordingtoken, trackid, start, end, x, y, width, height)) \
  X(DestroyFindObject, destroyfindobject, (uint64_t token), (token))
// clang-format on
