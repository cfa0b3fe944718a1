#pragma once
// Decoders of the replies that carry a body, other than the two server-state replies: each
// verifies the body as its root table and gives the record to hand to the request's table,
// made either from the body's fields or from the first failure (code 4 for a body that does
// not verify or asks for more than the decode budget, code 9 for a field the reply cannot do
// without). A decoder never throws: running out of memory reads as a failed verification.
//
// QUARVEX_BODY_DECODERS(X) names, per record, the function that decodes its reply body:
//   X(RECORD, Function)
// Two decoders give no record for a body that does not verify as their own table (an empty
// optional): the dispatch then reads that body as an error reply.

#include <cstdint>
#include <optional>
#include <span>

#include "client/response_records.h"

// clang-format off
#define QUARVEX_BODY_DECODERS(X) \
  X(ADDRECORDINGRESPONSE, DecodeAddRecordingResponse) \
  X(ADDRECORDINGJOBRESPONSE, DecodeAddRecordingJobResponse) \
  X(ADDTRACKRESPONSE, DecodeAddTrackResponse) \
  X(CREATESTREAMRESPONSE, DecodeCreateStreamResponse) \
  X(GETAUTHENTICATIONNONCERESPONSE, DecodeGetAuthenticationNonceResponse) \
  X(GETFILESRESPONSE, DecodeGetFilesResponse) \
  X(GETRECEIVERSRESPONSE, DecodeGetReceiversResponse) \
  X(GETRECORDINGSRESPONSE, DecodeGetRecordingsResponse) \
  X(GETTIMERESPONSE, DecodeGetTimeResponse) \
  X(SUBSCRIBEHARDWARESTATSRESPONSE, DecodeSubscribeHardwareStatsResponse) \
  X(SUBSCRIBERECORDINGJOBLOGRESPONSE, DecodeSubscribeRecordingJobLogResponse) \
  X(SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE, DecodeSubscribeRecordingJobSourceTrackLogResponse) \
  X(SUBSCRIBERECORDINGLOGRESPONSE, DecodeSubscribeRecordingLogResponse) \
  X(SUBSCRIBERECORDINGTRACKLOGRESPONSE, DecodeSubscribeRecordingTrackLogResponse) \
  X(UNSUBSCRIBERECORDINGJOBLOGRESPONSE, DecodeUnsubscribeRecordingJobLogResponse) \
  X(UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE, DecodeUnsubscribeRecordingJobSourceTrackLogResponse) \
  X(UNSUBSCRIBERECORDINGLOGRESPONSE, DecodeUnsubscribeRecordingLogResponse) \
  X(UNSUBSCRIBERECORDINGTRACKLOGRESPONSE, DecodeUnsubscribeRecordingTrackLogResponse) \
  X(CREATEFINDMOTIONRESPONSE, DecodeCreateFindMotionResponse) \
  X(GETSNAPSHOTRESPONSE, DecodeGetSnapshotResponse) \
  X(CREATEFINDOBJECTRESPONSE, DecodeCreateFindObjectResponse) \
  X(GETOBJECTTRACKSTATISTICSSRESPONSE, DecodeGetObjectTrackStatisticsResponse) \
  X(ENUMSERIALPORTSRESPONSE, DecodeEnumSerialPortsResponse) \
  X(GETLOCATIONSRESPONSE, DecodeGetLocationsResponse) \
  X(SUBSCRIBEPLUGINLOGRESPONSE, DecodeSubscribePluginLogResponse) \
  X(SUBSCRIBEUSERDEVICESRESPONSE, DecodeSubscribeUserDevicesResponse) \
  X(UNSUBSCRIBEUSERDEVICESRESPONSE, DecodeUnsubscribeUserDevicesResponse) \
  X(GETDEVICEIDENTIFIERRESPONSE, DecodeGetDeviceIdentifierResponse) \
  X(SUBSCRIBEFILESSTATISTICSRESPONSE, DecodeSubscribeFileStatisticsResponse) \
  X(GETROOTFOLDERSRESPONSE, DecodeGetRootFoldersResponse) \
  X(GETCHILDFOLDERSRESPONSE, DecodeGetChildFoldersResponse)
// clang-format on

namespace quarvex::client {

ADDRECORDINGRESPONSE DecodeAddRecordingResponse(std::span<const uint8_t> body);
ADDRECORDINGJOBRESPONSE DecodeAddRecordingJobResponse(std::span<const uint8_t> body);
ADDTRACKRESPONSE DecodeAddTrackResponse(std::span<const uint8_t> body);
CREATESTREAMRESPONSE DecodeCreateStreamResponse(std::span<const uint8_t> body);
GETAUTHENTICATIONNONCERESPONSE DecodeGetAuthenticationNonceResponse(std::span<const uint8_t> body);
GETFILESRESPONSE DecodeGetFilesResponse(std::span<const uint8_t> body);
GETRECEIVERSRESPONSE DecodeGetReceiversResponse(std::span<const uint8_t> body);
GETRECORDINGSRESPONSE DecodeGetRecordingsResponse(std::span<const uint8_t> body);
GETTIMERESPONSE DecodeGetTimeResponse(std::span<const uint8_t> body);
SUBSCRIBEHARDWARESTATSRESPONSE DecodeSubscribeHardwareStatsResponse(std::span<const uint8_t> body);
SUBSCRIBERECORDINGJOBLOGRESPONSE DecodeSubscribeRecordingJobLogResponse(std::span<const uint8_t> body);
SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE DecodeSubscribeRecordingJobSourceTrackLogResponse(
    std::span<const uint8_t> body);
SUBSCRIBERECORDINGLOGRESPONSE DecodeSubscribeRecordingLogResponse(std::span<const uint8_t> body);
SUBSCRIBERECORDINGTRACKLOGRESPONSE DecodeSubscribeRecordingTrackLogResponse(std::span<const uint8_t> body);
UNSUBSCRIBERECORDINGJOBLOGRESPONSE DecodeUnsubscribeRecordingJobLogResponse(std::span<const uint8_t> body);
UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE DecodeUnsubscribeRecordingJobSourceTrackLogResponse(
    std::span<const uint8_t> body);
UNSUBSCRIBERECORDINGLOGRESPONSE DecodeUnsubscribeRecordingLogResponse(std::span<const uint8_t> body);
UNSUBSCRIBERECORDINGTRACKLOGRESPONSE DecodeUnsubscribeRecordingTrackLogResponse(std::span<const uint8_t> body);
CREATEFINDMOTIONRESPONSE DecodeCreateFindMotionResponse(std::span<const uint8_t> body);
GETSNAPSHOTRESPONSE DecodeGetSnapshotResponse(std::span<const uint8_t> body);
CREATEFINDOBJECTRESPONSE DecodeCreateFindObjectResponse(std::span<const uint8_t> body);
GETOBJECTTRACKSTATISTICSSRESPONSE DecodeGetObjectTrackStatisticsResponse(std::span<const uint8_t> body);
ENUMSERIALPORTSRESPONSE DecodeEnumSerialPortsResponse(std::span<const uint8_t> body);
GETLOCATIONSRESPONSE DecodeGetLocationsResponse(std::span<const uint8_t> body);
SUBSCRIBEPLUGINLOGRESPONSE DecodeSubscribePluginLogResponse(std::span<const uint8_t> body);
SUBSCRIBEUSERDEVICESRESPONSE DecodeSubscribeUserDevicesResponse(std::span<const uint8_t> body);
UNSUBSCRIBEUSERDEVICESRESPONSE DecodeUnsubscribeUserDevicesResponse(std::span<const uint8_t> body);
std::optional<GETDEVICEIDENTIFIERRESPONSE> DecodeGetDeviceIdentifierResponse(std::span<const uint8_t> body);
SUBSCRIBEFILESSTATISTICSRESPONSE DecodeSubscribeFileStatisticsResponse(std::span<const uint8_t> body);
GETROOTFOLDERSRESPONSE DecodeGetRootFoldersResponse(std::span<const uint8_t> body);
std::optional<GETCHILDFOLDERSRESPONSE> DecodeGetChildFoldersResponse(std::span<const uint8_t> body);

}  // namespace quarvex::client
