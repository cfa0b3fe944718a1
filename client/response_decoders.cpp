// Decoders of the replies with a body. Each reads its root table through the generated
// accessors and charges every copy to the frame's decode budget.
#include "client/response_decoders.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "client/error_reply.h"
#include "client/list_converters.h"
#include "client/schema/common_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/streams_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "client/schema/verify.h"
#include "client/table_reading.h"

namespace quarvex::client {

using namespace reading;

namespace {

// Verifies `body` as Root and builds the record with `read`; a body that does not verify, or
// whose records would exceed the decode budget or the memory there is, gives `failure`.
template <typename Record, typename Root, typename Read>
Record Decode(std::span<const uint8_t> body, const Error& failure, Read read) {
  // The try covers both the verification and the building of the record. The handlers are empty on
  // purpose of flow: they fall through to the one return at the end, so a half-built record is
  // dropped and the caller sees just the failure. Other exception types pass through to the
  // caller.
  try {
    const Root* root = schema::ReadBody<Root>(body);
    // Record must be constructible from an Error; that is how a failed reply is told from a good
    // one.
    if (root == nullptr) return Record(failure);
    // The budget is made from the size of this body and belongs to this call, so one reply cannot
    // use up what another may copy.
    DecodeBudget budget(body.size());
    // read may itself return a failed record, for example for a missing field. Such a result is
    // passed on as it is and does not turn into `failure`.
    return read(*root, budget);
  } catch (const DecodeBudgetExceeded&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return Record(failure);
}

// Code 4 marks a body that could not be verified. Unverified("GetTimeResponse") gives code 4 with
// the text "GetTimeResponse verification failed".
Error Unverified(const char* root) { return Error(4, std::string(root) + " verification failed"); }

// A record made from one result, moved in.
template <typename Record, typename Member, typename Value>
Record With(Member Record::*member, Value&& value) {
  // Record is deduced from the member pointer, so With(&GETFILESRESPONSE::files, ...) returns a
  // GETFILESRESPONSE. The member has to be declared in the reply type itself: a pointer to an
  // inherited member would name the base class, and the base would be returned.
  Record record;
  // forward moves a temporary into the member and copies a named value, so a caller holding a
  // large local must pass it with std::move.
  record.*member = std::forward<Value>(value);
  return record;
}

// The list a converter made, or its failure.
template <typename Record, typename Member, typename Element>
Record FromConverted(Member Record::*member, Converted<Element>&& converted) {
  // Code 0 means the conversion worked. With any other code the list in `second` is ignored, even
  // if it holds elements.
  if (converted.first.code != 0) return Record(converted.first);
  // converted is a named reference, so without std::move the whole list would be copied.
  return With(member, std::move(converted.second));
}

// Shared by the log replies. It takes a pointer so that a log without a messages field can be
// passed straight in.
std::vector<quarvex::LOGMESSAGE> LogLines(const TableVector<quarvex::LogMessage>* messages, DecodeBudget& budget) {
  // An absent list counts as no lines, not as an error. A decoder that must report the absence has
  // to test for it before calling.
  if (messages == nullptr) return {};
  return ConvertLogMessages(*messages, budget);
}

// The unused budget parameter is there because Tables calls its converter with the element and the
// budget. The values here are plain numbers, so nothing is charged.
quarvex::DISKSTATATTRIBUTE Attribute(const quarvex::SmartAttribute& attribute, DecodeBudget&) {
  // The values are matched by position, and several are numbers that could be swapped without a
  // compile error.
  return {attribute.attributeid(), attribute.value(), attribute.worst(), attribute.threshold(), attribute.rawvalue()};
}

// A disk or GPU entry without a text it cannot do without is left out, as the hardware
// statistics event does, rather than leaving the request to its time-out.
quarvex::HARDWARESTATS HardwareStats(const quarvex::HardwareStats& stats, DecodeBudget& budget) {
  quarvex::HARDWARESTATS record;
  record.time = stats.time();
  // KeptTables takes a test and a converter, and the converter sees just the entries that passed.
  // Of three disks where one has no device, two records come out, so a position in the result need
  // not match the position in the reply.
  record.diskstats = KeptTables<quarvex::DISKSTAT>(
      stats.diskstats(), budget,
      [](const quarvex::DiskStat& disk) { return disk.id() != nullptr && disk.device() != nullptr; },
      [](const quarvex::DiskStat& disk, DecodeBudget& budget) {
        // id and device are known to be present at this point because of the test above. The SMART
        // attributes are a list inside the list and are charged to the same budget as the disks.
        return quarvex::DISKSTAT{Text(disk.id(), budget),
                                 Text(disk.device(), budget),
                                 disk.usage(),
                                 disk.readspeed(),
                                 disk.writespeed(),
                                 As<SmartStatus>(disk.smartstatus()),
                                 Tables<quarvex::DISKSTATATTRIBUTE>(disk.smartattributes(), budget, Attribute)};
      });
  record.cpuusage = stats.cpuusage();
  record.totalmemory = stats.totalmemory();
  record.availablememory = stats.availablememory();
  // Only the uuid decides whether a GPU is kept; a missing name does not drop it.
  record.gpustats = KeptTables<quarvex::GPUSTAT>(
      stats.gpustats(), budget, [](const quarvex::GPUStat& gpu) { return gpu.uuid() != nullptr; },
      [](const quarvex::GPUStat& gpu, DecodeBudget& budget) {
        // The last value, the temperature, is cut to its low 32 bits and read as signed, so
        // 4294967291 (0xFFFFFFFB) becomes -5. Without the second cast a reading below zero would
        // show up as a huge number.
        return quarvex::GPUSTAT{Text(gpu.uuid(), budget),
                                Text(gpu.name(), budget),
                                gpu.gpuusage(),
                                gpu.memoryusage(),
                                gpu.totalmemory(),
                                gpu.usedmemory(),
                                static_cast<int32_t>(static_cast<uint32_t>(gpu.temperature()))};
      });
  return record;
}

// The field-less tables: a verifiable table, nothing to read.
template <typename Record, typename Root>
Record DecodeEmpty(std::span<const uint8_t> body, const char* root) {
  // Success is a default-made Record. The body must still verify as Root, so a damaged reply is
  // reported even though it has no content to lose.
  return Decode<Record, Root>(body, Unverified(root), [](const Root&, DecodeBudget&) { return Record(); });
}

}  // namespace

// A token that is absent from the table is not an error: the generated accessor then returns the
// schema's default, and the reply counts as a success.
ADDRECORDINGRESPONSE DecodeAddRecordingResponse(std::span<const uint8_t> body) {
  return Decode<ADDRECORDINGRESPONSE, quarvex::AddRecordingResponse>(
      body, Unverified("AddRecordingResponse"), [](const quarvex::AddRecordingResponse& root, DecodeBudget&) {
        return ADDRECORDINGRESPONSE(root.token());
      });
}

// The test for an empty body has to come before Decode, which would treat a body it cannot verify
// as a failure. uint64_t{0} selects the constructor that takes a token.
ADDRECORDINGJOBRESPONSE DecodeAddRecordingJobResponse(std::span<const uint8_t> body) {
  // The server may answer with the header alone: success with token 0.
  if (body.empty()) return ADDRECORDINGJOBRESPONSE(uint64_t{0});
  // The exception is for an empty body alone. One with bytes in it has to verify, or the result is
  // code 4.
  return Decode<ADDRECORDINGJOBRESPONSE, quarvex::AddRecordingJobResponse>(
      body, Unverified("AddRecordingJobResponse"), [](const quarvex::AddRecordingJobResponse& root, DecodeBudget&) {
        return ADDRECORDINGJOBRESPONSE(root.recordingjobtoken());
      });
}

// Like the add-recording reply: one number is read, and the sole failure reported by name is the
// failed verification.
ADDTRACKRESPONSE DecodeAddTrackResponse(std::span<const uint8_t> body) {
  return Decode<ADDTRACKRESPONSE, quarvex::AddTrackResponse>(
      body, Unverified("AddTrackResponse"),
      [](const quarvex::AddTrackResponse& root, DecodeBudget&) { return ADDTRACKRESPONSE(root.token()); });
}

// The token returned here is what the ControlStream requests and DestroyStream take to name the
// stream.
CREATESTREAMRESPONSE DecodeCreateStreamResponse(std::span<const uint8_t> body) {
  return Decode<CREATESTREAMRESPONSE, quarvex::CreateStreamResponse>(
      body, Unverified("CreateStreamResponse"), [](const quarvex::CreateStreamResponse& root, DecodeBudget& budget) {
        // Two members are filled, so the record is built by hand; With sets just one.
        CREATESTREAMRESPONSE record;
        record.token = root.token();
        // The pointer is passed on without a test here, so this decoder has no missing-field error
        // of its own.
        record.codecindices = ConvertCodecIndices(root.codecindices(), budget);
        return record;
      });
}

// Separates two failures: code 4 for a body that cannot be read, and code 9 for a readable one
// without its nonce.
GETAUTHENTICATIONNONCERESPONSE DecodeGetAuthenticationNonceResponse(std::span<const uint8_t> body) {
  return Decode<GETAUTHENTICATIONNONCERESPONSE, quarvex::GetAuthenticationNonceResponse>(
      body, Unverified("GetAuthenticationNonceResponse"),
      [](const quarvex::GetAuthenticationNonceResponse& root, DecodeBudget& budget) {
        // Tests for presence, not for content: a nonce that is there but has length 0 passes and
        // is returned as an empty text.
        if (root.nonce() == nullptr) {
          return GETAUTHENTICATIONNONCERESPONSE(Error(9, "GetAuthenticationNonceResponse missing nonce"));
        }
        return With(&GETAUTHENTICATIONNONCERESPONSE::nonce, Text(root.nonce(), budget));
      });
}

GETFILESRESPONSE DecodeGetFilesResponse(std::span<const uint8_t> body) {
  return Decode<GETFILESRESPONSE, quarvex::GetFilesResponse>(
      body, Unverified("GetFilesResponse"), [](const quarvex::GetFilesResponse& root, DecodeBudget& budget) {
        // No files field is an error, while a field with an empty vector gives a successful reply
        // with an empty list. The test also guards the dereference in the next statement.
        if (root.files() == nullptr) return GETFILESRESPONSE(Error(9, "GetFilesResponse missing files"));
        // A file that cannot be converted fails the whole reply with the converter's own error,
        // since FromConverted does not hand out partial lists.
        return FromConverted(&GETFILESRESPONSE::files, ConvertFiles(*root.files(), budget));
      });
}

GETRECEIVERSRESPONSE DecodeGetReceiversResponse(std::span<const uint8_t> body) {
  return Decode<GETRECEIVERSRESPONSE, quarvex::GetReceiversResponse>(
      body, Unverified("GetReceiversResponse"), [](const quarvex::GetReceiversResponse& root, DecodeBudget& budget) {
        // Same rule as for files: the field must be present but may be empty, and the pointer is
        // dereferenced only after this test.
        if (root.receivers() == nullptr) {
          return GETRECEIVERSRESPONSE(Error(9, "GetReceiversResponse missing receivers"));
        }
        return FromConverted(&GETRECEIVERSRESPONSE::receivers, ConvertReceivers(*root.receivers(), budget));
      });
}

GETRECORDINGSRESPONSE DecodeGetRecordingsResponse(std::span<const uint8_t> body) {
  return Decode<GETRECORDINGSRESPONSE, quarvex::GetRecordingsResponse>(
      body, Unverified("GetRecordingsResponse"),
      [](const quarvex::GetRecordingsResponse& root, DecodeBudget& budget) {
        if (root.recordings() == nullptr) {
          return GETRECORDINGSRESPONSE(Error(9, "GetRecordingsResponse missing Recordings"));
        }
        // Three kinds of error can leave this decoder: code 4 from the verification, code 9 from
        // the test above, and whatever code ConvertRecordings reports.
        return FromConverted(&GETRECORDINGSRESPONSE::recordings, ConvertRecordings(*root.recordings(), budget));
      });
}

// A single number with no text or list to copy, so the budget goes unused.
GETTIMERESPONSE DecodeGetTimeResponse(std::span<const uint8_t> body) {
  return Decode<GETTIMERESPONSE, quarvex::GetTimeResponse>(
      body, Unverified("GetTimeResponse"),
      [](const quarvex::GetTimeResponse& root, DecodeBudget&) { return GETTIMERESPONSE(root.time()); });
}

SUBSCRIBEHARDWARESTATSRESPONSE DecodeSubscribeHardwareStatsResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBEHARDWARESTATSRESPONSE, quarvex::SubscribeHardwareStatsResponse>(
      body, Unverified("SubscribeHardwareStatsResponse"),
      [](const quarvex::SubscribeHardwareStatsResponse& root, DecodeBudget& budget) {
        // The statistics table is required, but the disk and GPU lists inside it are not tested
        // here; an entry lacking a needed text is dropped without failing the reply.
        if (root.hardwarestats() == nullptr) {
          return SUBSCRIBEHARDWARESTATSRESPONSE(Error(9, "SubscribeHardwareStatsResponse missing message"));
        }
        return With(&SUBSCRIBEHARDWARESTATSRESPONSE::hardwarestats, HardwareStats(*root.hardwarestats(), budget));
      });
}

SUBSCRIBERECORDINGJOBLOGRESPONSE DecodeSubscribeRecordingJobLogResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBERECORDINGJOBLOGRESPONSE, quarvex::SubscribeRecordingJobLogResponse>(
      body, Unverified("SubscribeRecordingJobLogResponse"),
      [](const quarvex::SubscribeRecordingJobLogResponse& root, DecodeBudget& budget) {
        // Absence is judged at two levels. A reply without the outer list is an error, but a job
        // whose own messages are absent is kept with no lines, because LogLines accepts null.
        if (root.recordingjoblogs() == nullptr) {
          return SUBSCRIBERECORDINGJOBLOGRESPONSE(Error(9, "SubscribeRecordingJobLogResponse missing message"));
        }
        return With(&SUBSCRIBERECORDINGJOBLOGRESPONSE::recordingjoblogs,
                    Tables<RecordingJobLogs::value_type>(
                        root.recordingjoblogs(), budget,
                        [](const quarvex::RecordingJobLog& log, DecodeBudget& budget) {
                          // Pairs the job's token with its lines. The lines of every job draw on
                          // one budget, so many small logs can exceed it just as one large log
                          // can.
                          return RecordingJobLogs::value_type(log.token(), LogLines(log.messages(), budget));
                        }));
      });
}

SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE DecodeSubscribeRecordingJobSourceTrackLogResponse(
    std::span<const uint8_t> body) {
  return Decode<SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE, quarvex::SubscribeRecordingJobSourceTrackLogResponse>(
      body, Unverified("SubscribeRecordingJobSourceTrackLogResponse"),
      [](const quarvex::SubscribeRecordingJobSourceTrackLogResponse& root, DecodeBudget& budget) {
        if (root.recordingjobsourcetracklogs() == nullptr) {
          return SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE(
              Error(9, "SubscribeRecordingJobSourceTrackLogResponse missing message"));
        }
        return With(&SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE::recordingjobsourcetracklogs,
                    Tables<RecordingJobSourceTrackLogs::value_type>(
                        root.recordingjobsourcetracklogs(), budget,
                        [](const quarvex::RecordingJobSourceTrackLog& log, DecodeBudget& budget) {
                          // The key needs all three tokens to tell tracks apart: (5, 2, 1) and (5,
                          // 3, 1) are the same track token under two sources of one job.
                          return RecordingJobSourceTrackLogs::value_type(
                              quarvex::RECORDINGJOBSOURCETRACKKEY{log.recordingjobtoken(),
                                                                  log.recordingjobsourcetoken(), log.token()},
                              LogLines(log.messages(), budget));
                        }));
      });
}

SUBSCRIBERECORDINGLOGRESPONSE DecodeSubscribeRecordingLogResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBERECORDINGLOGRESPONSE, quarvex::SubscribeRecordingLogResponse>(
      body, Unverified("SubscribeRecordingLogResponse"),
      [](const quarvex::SubscribeRecordingLogResponse& root, DecodeBudget& budget) {
        // LogLines would turn a missing list into an empty log, so the test has to be made here
        // for the absence to be reported.
        if (root.messages() == nullptr) {
          return SUBSCRIBERECORDINGLOGRESPONSE(Error(9, "SubscribeRecordingLogResponse missing message"));
        }
        return With(&SUBSCRIBERECORDINGLOGRESPONSE::messages, LogLines(root.messages(), budget));
      });
}

SUBSCRIBERECORDINGTRACKLOGRESPONSE DecodeSubscribeRecordingTrackLogResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBERECORDINGTRACKLOGRESPONSE, quarvex::SubscribeRecordingTrackLogResponse>(
      body, Unverified("SubscribeRecordingTrackLogResponse"),
      [](const quarvex::SubscribeRecordingTrackLogResponse& root, DecodeBudget& budget) {
        // As with the job logs, the outer list must be present, while a track without messages is
        // kept with an empty log.
        if (root.recordingtracklogs() == nullptr) {
          return SUBSCRIBERECORDINGTRACKLOGRESPONSE(Error(9, "SubscribeRecordingTrackLogResponse missing message"));
        }
        return With(&SUBSCRIBERECORDINGTRACKLOGRESPONSE::recordingtracklogs,
                    Tables<RecordingTrackLogs::value_type>(
                        root.recordingtracklogs(), budget,
                        [](const quarvex::RecordingTrackLog& log, DecodeBudget& budget) {
                          // The token here is the track's, since the request already named the
                          // recording.
                          return RecordingTrackLogs::value_type(log.token(), LogLines(log.messages(), budget));
                        }));
      });
}

// The reply has no fields, so the outcome is either a default record or the code 4 error.
UNSUBSCRIBERECORDINGJOBLOGRESPONSE DecodeUnsubscribeRecordingJobLogResponse(std::span<const uint8_t> body) {
  return DecodeEmpty<UNSUBSCRIBERECORDINGJOBLOGRESPONSE, quarvex::UnsubscribeRecordingJobLogResponse>(
      body, "UnsubscribeRecordingJobLogResponse");
}

// Read as the job-log reply's table: both are tables without fields.
UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE DecodeUnsubscribeRecordingJobSourceTrackLogResponse(
    std::span<const uint8_t> body) {
  // The error text still carries this reply's own name, so a failure is not mistaken for one of
  // the job-log reply. Sharing the table holds only while neither reply has fields to read.
  return Decode<UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE, quarvex::UnsubscribeRecordingJobLogResponse>(
      body, Unverified("UnsubscribeRecordingJobSourceTrackLogResponse"),
      [](const quarvex::UnsubscribeRecordingJobLogResponse&, DecodeBudget&) {
        return UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE();
      });
}

UNSUBSCRIBERECORDINGLOGRESPONSE DecodeUnsubscribeRecordingLogResponse(std::span<const uint8_t> body) {
  return DecodeEmpty<UNSUBSCRIBERECORDINGLOGRESPONSE, quarvex::UnsubscribeRecordingLogResponse>(
      body, "UnsubscribeRecordingLogResponse");
}

UNSUBSCRIBERECORDINGTRACKLOGRESPONSE DecodeUnsubscribeRecordingTrackLogResponse(std::span<const uint8_t> body) {
  return DecodeEmpty<UNSUBSCRIBERECORDINGTRACKLOGRESPONSE, quarvex::UnsubscribeRecordingTrackLogResponse>(
      body, "UnsubscribeRecordingTrackLogResponse");
}

// The token names the new search; DestroyFindMotion takes it to end the search.
CREATEFINDMOTIONRESPONSE DecodeCreateFindMotionResponse(std::span<const uint8_t> body) {
  return Decode<CREATEFINDMOTIONRESPONSE, quarvex::CreateFindMotionResponse>(
      body, Unverified("CreateFindMotionResponse"),
      [](const quarvex::CreateFindMotionResponse& root, DecodeBudget&) { return CREATEFINDMOTIONRESPONSE(root.token()); });
}

GETSNAPSHOTRESPONSE DecodeGetSnapshotResponse(std::span<const uint8_t> body) {
  return Decode<GETSNAPSHOTRESPONSE, quarvex::GetSnapshotResponse>(
      body, Unverified("GetSnapshotResponse"), [](const quarvex::GetSnapshotResponse& root, DecodeBudget& budget) {
        if (root.data() == nullptr) return GETSNAPSHOTRESPONSE(Error(9, "GetSnapshotResponse missing Recordings"));
        // Charged before the copy, so data over the budget is refused before memory for it is
        // allocated.
        budget.Charge(root.data()->size());
        // The bytes are copied out of the body, so the record stays valid after the body is gone.
        // Data of length 0 is a success with an empty vector.
        return With(&GETSNAPSHOTRESPONSE::data, std::vector<uint8_t>(root.data()->begin(), root.data()->end()));
      });
}

// The object-search twin of the motion reply; its token goes to DestroyFindObject.
CREATEFINDOBJECTRESPONSE DecodeCreateFindObjectResponse(std::span<const uint8_t> body) {
  return Decode<CREATEFINDOBJECTRESPONSE, quarvex::CreateFindObjectResponse>(
      body, Unverified("CreateFindObjectResponse"),
      [](const quarvex::CreateFindObjectResponse& root, DecodeBudget&) { return CREATEFINDOBJECTRESPONSE(root.token()); });
}

GETOBJECTTRACKSTATISTICSSRESPONSE DecodeGetObjectTrackStatisticsResponse(std::span<const uint8_t> body) {
  // The server's text for this one lacks the word Response.
  return Decode<GETOBJECTTRACKSTATISTICSSRESPONSE, quarvex::GetObjectTrackStatisticsResponse>(
      body, Error(4, "GetObjectTrackStatistics verification failed"),
      [](const quarvex::GetObjectTrackStatisticsResponse& root, DecodeBudget& budget) {
        // There is no missing-field test, so a body that verifies never leads to a code 9 reply
        // here.
        return With(&GETOBJECTTRACKSTATISTICSSRESPONSE::objecttrackstatistics,
                    Tables<quarvex::OBJECTTRACKSTATISTIC>(
                        root.objecttrackstatistics(), budget,
                        [](const quarvex::ObjectTrackStatistics& statistic, DecodeBudget&) {
                          // Filled by position as class, start, end and count. These are plain
                          // numbers, so the converter charges nothing itself.
                          return quarvex::OBJECTTRACKSTATISTIC{statistic.objectclass(), statistic.starttime(),
                                                               statistic.endtime(), statistic.count()};
                        }));
      });
}

ENUMSERIALPORTSRESPONSE DecodeEnumSerialPortsResponse(std::span<const uint8_t> body) {
  // Code 9 here, where every other reply says 4.
  return Decode<ENUMSERIALPORTSRESPONSE, quarvex::EnumSerialPortsResponse>(
      body, Error(9, "EnumSerialPortsResponse failed verification"),
      [](const quarvex::EnumSerialPortsResponse& root, DecodeBudget& budget) {
        // Since 9 stands for a failed verification in this reply, a caller cannot take that code
        // alone to mean a missing field.
        return With(&ENUMSERIALPORTSRESPONSE::serialports,
                    Tables<quarvex::SERIALPORT>(root.serialports(), budget,
                                                [](const quarvex::SerialPort& port, DecodeBudget& budget) {
                                                  // Both texts are copied against the budget. Neither
                                                  // is tested, so a port is not left out for lacking
                                                  // one.
                                                  return quarvex::SERIALPORT{Text(port.device(), budget),
                                                                             Text(port.description(), budget)};
                                                }));
      });
}

GETLOCATIONSRESPONSE DecodeGetLocationsResponse(std::span<const uint8_t> body) {
  return Decode<GETLOCATIONSRESPONSE, quarvex::GetLocationsResponse>(
      body, Unverified("GetLocationsResponse"), [](const quarvex::GetLocationsResponse& root, DecodeBudget& budget) {
        return With(&GETLOCATIONSRESPONSE::locations,
                    Tables<quarvex::LOCATION>(root.locations(), budget,
                                              [](const quarvex::Location& location, DecodeBudget&) {
                                                // The position is a nested value that may be absent,
                                                // in which case the accessor returns null.
                                                const quarvex::LatLong* latlong = location.latlong();
                                                // A location without a position keeps its time and
                                                // is built with the one-argument constructor.
                                                // Filling in 0, 0 instead would claim a real point
                                                // on the map.
                                                if (latlong == nullptr) return quarvex::LOCATION(location.time());
                                                return quarvex::LOCATION(
                                                    location.time(),
                                                    quarvex::LATLONG{latlong->latitude(), latlong->longitude()});
                                              }));
      });
}

SUBSCRIBEPLUGINLOGRESPONSE DecodeSubscribePluginLogResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBEPLUGINLOGRESPONSE, quarvex::SubscribePluginLogResponse>(
      body, Unverified("SubscribePluginLogResponse"),
      [](const quarvex::SubscribePluginLogResponse& root, DecodeBudget& budget) {
        // Absent messages give a successful reply with an empty log, unlike the recording log
        // reply, which answers code 9 in that case.
        return With(&SUBSCRIBEPLUGINLOGRESPONSE::messages, LogLines(root.messages(), budget));
      });
}

SUBSCRIBEUSERDEVICESRESPONSE DecodeSubscribeUserDevicesResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBEUSERDEVICESRESPONSE, quarvex::SubscribeUserDevicesResponse>(
      body, Unverified("SubscribeUserDevicesResponse"),
      [](const quarvex::SubscribeUserDevicesResponse& root, DecodeBudget& budget) {
        return With(&SUBSCRIBEUSERDEVICESRESPONSE::userdevices,
                    Tables<quarvex::USERDEVICE>(root.userdevices(), budget,
                                                [](const quarvex::UserDevice& device, DecodeBudget& budget) {
                                                  // Platform and device are copied as texts and
                                                  // charged; the user token and last-seen value are
                                                  // taken as they are.
                                                  return quarvex::USERDEVICE{device.usertoken(),
                                                                             Text(device.platform(), budget),
                                                                             Text(device.device(), budget),
                                                                             device.lastseen()};
                                                }));
      });
}

UNSUBSCRIBEUSERDEVICESRESPONSE DecodeUnsubscribeUserDevicesResponse(std::span<const uint8_t> body) {
  return DecodeEmpty<UNSUBSCRIBEUSERDEVICESRESPONSE, quarvex::UnsubscribeUserDevicesResponse>(
      body, "UnsubscribeUserDevicesResponse");
}

// The one failure here is an empty optional, not a record with an Error, so the caller must test
// the result before using it and decide what to report.
std::optional<GETDEVICEIDENTIFIERRESPONSE> DecodeGetDeviceIdentifierResponse(std::span<const uint8_t> body) {
  // Decode is not used because it can only return a record. No budget is made, as no text or list
  // is copied through the helpers.
  const quarvex::GetDeviceIdentifierResponse* root = schema::ReadBody<quarvex::GetDeviceIdentifierResponse>(body);
  if (root == nullptr) return std::nullopt;
  return GETDEVICEIDENTIFIERRESPONSE(root->deviceidentifier());
}

SUBSCRIBEFILESSTATISTICSRESPONSE DecodeSubscribeFileStatisticsResponse(std::span<const uint8_t> body) {
  return Decode<SUBSCRIBEFILESSTATISTICSRESPONSE, quarvex::SubscribeFileStatisticsResponse>(
      body, Unverified("SubscribeFileStatisticsResponse"),
      [](const quarvex::SubscribeFileStatisticsResponse& root, DecodeBudget& budget) {
        const quarvex::FileStatistics* statistics = root.filesstatistics();
        // The statistics are a table inside the root, so the body can verify without them. Reading
        // on through a null pointer would crash, hence the early return.
        if (statistics == nullptr) {
          return SUBSCRIBEFILESSTATISTICSRESPONSE(Error(9, "SubscribeFileStatisticsResponse missing message"));
        }
        quarvex::FILESSTATISTICS record;
        // The table's time is stored in the member called value.
        record.value = statistics->time();
        record.entries = Tables<quarvex::FILESSTATISTICSENTRY>(
            statistics->filestatistics(), budget, [](const quarvex::FileStatisticsEntry& entry, DecodeBudget&) {
              return quarvex::FILESSTATISTICSENTRY{entry.token(), entry.firstvalue(), entry.secondvalue()};
            });
        // The record is a named local, so std::move is needed to hand over its entries without
        // copying the list.
        return With(&SUBSCRIBEFILESSTATISTICSRESPONSE::filesstatistics, std::move(record));
      });
}

GETROOTFOLDERSRESPONSE DecodeGetRootFoldersResponse(std::span<const uint8_t> body) {
  return Decode<GETROOTFOLDERSRESPONSE, quarvex::GetRootFoldersResponse>(
      body, Unverified("GetRootFoldersResponse"), [](const quarvex::GetRootFoldersResponse& root, DecodeBudget& budget) {
        // A folder without a path is dropped and the others are kept, so one bad entry does not
        // fail the listing. Free space is not tested and plays no part in that choice.
        return With(&GETROOTFOLDERSRESPONSE::folders,
                    KeptTables<quarvex::FOLDER>(
                        root.folders(), budget, [](const quarvex::RootFolder& folder) { return folder.path() != nullptr; },
                        [](const quarvex::RootFolder& folder, DecodeBudget& budget) {
                          return quarvex::FOLDER{Text(folder.path(), budget), folder.freespace()};
                        }));
      });
}

// Has two ways to fail: an empty optional when the body does not verify, and a record holding an
// error when it verifies but is too large to copy. A caller has to check for both.
std::optional<GETCHILDFOLDERSRESPONSE> DecodeGetChildFoldersResponse(std::span<const uint8_t> body) {
  const quarvex::GetChildFoldersResponse* root = schema::ReadBody<quarvex::GetChildFoldersResponse>(body);
  if (root == nullptr) return std::nullopt;
  // Repeats the handlers of Decode, which knows a single failure and could not tell the two cases
  // apart.
  try {
    DecodeBudget budget(body.size());
    GETCHILDFOLDERSRESPONSE record;
    // Child folders go to texts1 and child entries to texts2. Both lists draw on one budget, so it
    // is their total that must fit.
    record.texts1 = Texts(root->childfolders(), budget);
    record.texts2 = Texts(root->childentries(), budget);
    return record;
  } catch (const DecodeBudgetExceeded&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // A listing that verified but asks for too much is not an error table either: it fails as an
  // unreadable reply, with the reply's own type name.
  return GETCHILDFOLDERSRESPONSE(UnreadableReply<GETCHILDFOLDERSRESPONSE>());
}

}  // namespace quarvex::client
