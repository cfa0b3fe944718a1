#pragma once
// The two mechanical shapes of send builder, so that a request of either shape is its row and
// one line in its group's source:
//
//   QUARVEX_SEND_HEADER_ONLY(GetTime, gettime)
//       the 12-byte header alone; the shared builder is left as it is.
//   QUARVEX_SEND_CREATED(RemoveTrack, removetrack, (uint64_t recordingtoken, uint32_t trackid), (recordingtoken, trackid))
//       a body that the schema's generated Create<Operation>Request makes from the arguments
//       as they are; it adds 8-byte fields first, then 4-, 2- and 1-byte ones, each size
//       from the highest voffset down, and leaves out every scalar equal to its default.
//
// Requests that make strings, vectors or nested tables first write their builder by hand.
// Used inside namespace quarvex::client, after the group's QUARVEX_DEFINE_REQUEST_OPERATIONS.

#include "client/request_operations.h"

#define QUARVEX_SEND_HEADER_ONLY(Operation, request) \
  void Client::Send##Operation() { AppendFrame(quarvex::Message{kinds::request::message}, nullptr, 0); }

#define QUARVEX_SEND_CREATED(Operation, request, parameters, arguments) \
  QUARVEX_SEND_CREATED_I(Operation, request, parameters, QUARVEX_REQUEST_UNPAREN arguments)
#define QUARVEX_SEND_CREATED_I(Operation, request, parameters, ...) \
  QUARVEX_SEND_CREATED_II(Operation, request, parameters, __VA_ARGS__)
#define QUARVEX_SEND_CREATED_II(Operation, request, parameters, ...)                                              \
  void Client::Send##Operation parameters {                                                                       \
    builder_.Clear();                                                                                              \
    builder_.Finish(quarvex::Create##Operation##Request(builder_ __VA_OPT__(, ) __VA_ARGS__));                     \
    AppendFrame(quarvex::Message{kinds::request::message}, builder_.GetBufferPointer(), builder_.GetSize());      \
  }
