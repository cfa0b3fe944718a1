#pragma once
// The response records: one per request kind, `error` first, then the request's results. A
// record is made from an `Error` when the request fails in any way, or from its results when
// the reply was read; the results count only while `error.code` is 0. Records without results
// are generated from the request-kind list; the 28 with results are written out below.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/error.h"
#include "client/log_message.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"
#include "client/response_kinds.h"
#include "client/server_state.h"

// The part every record shares: `error` first, success by default, failure from an Error.
#define QUARVEX_RESPONSE_ERROR(RECORD) \
  Error error;                         \
  RECORD() = default;                  \
  explicit RECORD(const Error& error) : error(error) {}

namespace quarvex {

// Elements that only response records carry.
struct OBJECTTRACKSTATISTIC {
  uint16_t value1 = 0;
  uint64_t value2 = 0;
  uint64_t value3 = 0;
  uint64_t value4 = 0;
};

}  // namespace quarvex

namespace quarvex::client {

#define QUARVEX_ERROR_ONLY_RECORD_ErrorOnly(RECORD) \
  struct RECORD {                                   \
    QUARVEX_RESPONSE_ERROR(RECORD)                  \
  };
#define QUARVEX_ERROR_ONLY_RECORD_Payload(RECORD)
#define QUARVEX_ERROR_ONLY_RECORD_Shared(RECORD)
#define QUARVEX_ERROR_ONLY_RECORD(number, Request, request, RECORD, shape, reply, timeout) \
  QUARVEX_ERROR_ONLY_RECORD_##shape(RECORD)
QUARVEX_REQUEST_KINDS(QUARVEX_ERROR_ONLY_RECORD)
#undef QUARVEX_ERROR_ONLY_RECORD
#undef QUARVEX_ERROR_ONLY_RECORD_ErrorOnly
#undef QUARVEX_ERROR_ONLY_RECORD_Payload
#undef QUARVEX_ERROR_ONLY_RECORD_Shared

// A record with one result member: the error constructor leaves it at its zero default.
#define QUARVEX_ONE_RESULT_RECORD(RECORD, type, name)              \
  struct RECORD {                                                 \
    QUARVEX_RESPONSE_ERROR(RECORD)                                \
    explicit RECORD(::quarvex::detail::StateArg<type> name) : name(name) {} \
    type name{};                                                  \
  };

QUARVEX_ONE_RESULT_RECORD(ADDRECORDINGRESPONSE, uint64_t, token)
QUARVEX_ONE_RESULT_RECORD(ADDRECORDINGJOBRESPONSE, uint64_t, token)
QUARVEX_ONE_RESULT_RECORD(ADDTRACKRESPONSE, uint32_t, id)
QUARVEX_ONE_RESULT_RECORD(GETAUTHENTICATIONNONCERESPONSE, std::string, nonce)
QUARVEX_ONE_RESULT_RECORD(GETFILESRESPONSE, std::vector<quarvex::FILE>, files)
QUARVEX_ONE_RESULT_RECORD(GETRECEIVERSRESPONSE, std::vector<quarvex::RECEIVER>, receivers)
QUARVEX_ONE_RESULT_RECORD(GETRECORDINGSRESPONSE, std::vector<quarvex::RECORDING>, recordings)
QUARVEX_ONE_RESULT_RECORD(GETTIMERESPONSE, uint64_t, time)
QUARVEX_ONE_RESULT_RECORD(SUBSCRIBEHARDWARESTATSRESPONSE, quarvex::HARDWARESTATS, hardwarestats)
QUARVEX_ONE_RESULT_RECORD(SUBSCRIBERECORDINGLOGRESPONSE, std::vector<quarvex::LOGMESSAGE>, messages)
QUARVEX_ONE_RESULT_RECORD(CREATEFINDMOTIONRESPONSE, uint64_t, token)
QUARVEX_ONE_RESULT_RECORD(GETSNAPSHOTRESPONSE, std::vector<uint8_t>, data)
QUARVEX_ONE_RESULT_RECORD(CREATEFINDOBJECTRESPONSE, uint64_t, token)
QUARVEX_ONE_RESULT_RECORD(GETOBJECTTRACKSTATISTICSSRESPONSE, std::vector<quarvex::OBJECTTRACKSTATISTIC>,
                          objecttrackstatistics)
QUARVEX_ONE_RESULT_RECORD(ENUMSERIALPORTSRESPONSE, std::vector<quarvex::SERIALPORT>, serialports)
QUARVEX_ONE_RESULT_RECORD(GETLOCATIONSRESPONSE, std::vector<quarvex::LOCATION>, locations)
QUARVEX_ONE_RESULT_RECORD(SUBSCRIBEPLUGINLOGRESPONSE, std::vector<quarvex::LOGMESSAGE>, messages)
QUARVEX_ONE_RESULT_RECORD(SUBSCRIBEUSERDEVICESRESPONSE, std::vector<quarvex::USERDEVICE>, userdevices)
QUARVEX_ONE_RESULT_RECORD(GETDEVICEIDENTIFIERRESPONSE, uint64_t, deviceidentifier)
QUARVEX_ONE_RESULT_RECORD(SUBSCRIBEFILESSTATISTICSRESPONSE, quarvex::FILESSTATISTICS, filesstatistics)
QUARVEX_ONE_RESULT_RECORD(GETROOTFOLDERSRESPONSE, std::vector<quarvex::FOLDER>, folders)

#undef QUARVEX_ONE_RESULT_RECORD

// Log lines grouped by what they belong to: the key first, then its lines in reply order.
using RecordingJobLogs = std::vector<std::pair<uint64_t, std::vector<quarvex::LOGMESSAGE>>>;
using RecordingJobSourceTrackLogs =
    std::vector<std::pair<quarvex::RECORDINGJOBSOURCETRACKKEY, std::vector<quarvex::LOGMESSAGE>>>;
using RecordingTrackLogs = std::vector<std::pair<uint32_t, std::vector<quarvex::LOGMESSAGE>>>;

struct SUBSCRIBERECORDINGJOBLOGRESPONSE {
  QUARVEX_RESPONSE_ERROR(SUBSCRIBERECORDINGJOBLOGRESPONSE)
  explicit SUBSCRIBERECORDINGJOBLOGRESPONSE(const RecordingJobLogs& recordingjoblogs)
      : recordingjoblogs(recordingjoblogs) {}
  RecordingJobLogs recordingjoblogs;
};

struct SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE {
  QUARVEX_RESPONSE_ERROR(SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE)
  explicit SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE(
      const RecordingJobSourceTrackLogs& recordingjobsourcetracklogs)
      : recordingjobsourcetracklogs(recordingjobsourcetracklogs) {}
  RecordingJobSourceTrackLogs recordingjobsourcetracklogs;
};

struct SUBSCRIBERECORDINGTRACKLOGRESPONSE {
  QUARVEX_RESPONSE_ERROR(SUBSCRIBERECORDINGTRACKLOGRESPONSE)
  explicit SUBSCRIBERECORDINGTRACKLOGRESPONSE(const RecordingTrackLogs& recordingtracklogs)
      : recordingtracklogs(recordingtracklogs) {}
  RecordingTrackLogs recordingtracklogs;
};

struct CREATESTREAMRESPONSE {
  QUARVEX_RESPONSE_ERROR(CREATESTREAMRESPONSE)
  CREATESTREAMRESPONSE(uint64_t token, const std::vector<quarvex::CODECINDEX>& codecindices)
      : token(token), codecindices(codecindices) {}
  uint64_t token = 0;
  std::vector<quarvex::CODECINDEX> codecindices;
};

// The two string lists of one folder's listing, in reply order.
struct GETCHILDFOLDERSRESPONSE {
  QUARVEX_RESPONSE_ERROR(GETCHILDFOLDERSRESPONSE)
  GETCHILDFOLDERSRESPONSE(const std::vector<std::string>& texts1, const std::vector<std::string>& texts2)
      : texts1(texts1), texts2(texts2) {}
  std::vector<std::string> texts1;
  std::vector<std::string> texts2;
};

// The server state (server_state.h lists the members). Holds secrets: never print or log.
struct SUBSCRIBERESPONSE {
  QUARVEX_RESPONSE_ERROR(SUBSCRIBERESPONSE)
  SUBSCRIBERESPONSE(QUARVEX_SUBSCRIBE_STATE(QUARVEX_STATE_PARAM_FIRST, QUARVEX_STATE_PARAM))
      : QUARVEX_SUBSCRIBE_STATE(QUARVEX_STATE_INIT_FIRST, QUARVEX_STATE_INIT) {}
  QUARVEX_SUBSCRIBE_STATE(QUARVEX_STATE_MEMBER, QUARVEX_STATE_MEMBER)
};

struct GETSTATERESPONSE {
  QUARVEX_RESPONSE_ERROR(GETSTATERESPONSE)
  GETSTATERESPONSE(QUARVEX_GETSTATE_STATE(QUARVEX_STATE_PARAM_FIRST, QUARVEX_STATE_PARAM))
      : QUARVEX_GETSTATE_STATE(QUARVEX_STATE_INIT_FIRST, QUARVEX_STATE_INIT) {}
  QUARVEX_GETSTATE_STATE(QUARVEX_STATE_MEMBER, QUARVEX_STATE_MEMBER)
};

}  // namespace quarvex::client
#undef QUARVEX_RESPONSE_ERROR
