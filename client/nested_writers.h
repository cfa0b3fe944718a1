#pragma once
// Writers of the records that hold lists of further records: one table tree per record, the
// offsets returned in list order. Strings and lists are always written, empty ones included;
// scalars equal to their schema default are left out; every child is complete before the
// table that holds it is started. Offsets are valid only in the builder they were made in.
//
// Record members that no table carries, so never written: RECORDING::optional1, optional2 and
// valuemap. Table fields that these writers never write: Recording::nodetoken (52),
// RecordingJob::state (14) and RecordingTrack::nodetoken (38).

#include <vector>

#include <boost/optional.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"

namespace quarvex {

struct DiskStat;
struct Display;
struct EventAction;
struct EventActionInput;
struct EventActionOutput;
struct H264Options;
struct MediaVideoSource;
struct NetworkInterface;
struct Recording;
struct RecordingJobSource;
struct ShellyDevice;

template <typename Table>
using Offsets = std::vector<flatbuffers::Offset<Table>>;

Offsets<Recording> PackRecordings(const std::vector<RECORDING>& recordings, flatbuffers::FlatBufferBuilder& builder);
Offsets<RecordingJobSource> PackRecordingJobSources(const std::vector<RECORDINGJOBSOURCE>& sources,
                                                    flatbuffers::FlatBufferBuilder& builder);

Offsets<EventAction> PackEventActions(const std::vector<EVENTACTION>& eventactions,
                                      flatbuffers::FlatBufferBuilder& builder);
// The inputs and outputs of one event action, as PackEventActions and the event-action
// requests write them.
Offsets<EventActionInput> PackEventActionInputs(const std::vector<EVENTACTIONINPUT>& inputs,
                                                flatbuffers::FlatBufferBuilder& builder);
Offsets<EventActionOutput> PackEventActionOutputs(const std::vector<EVENTACTIONOUTPUT>& outputs,
                                                  flatbuffers::FlatBufferBuilder& builder);

Offsets<MediaVideoSource> PackMediaVideoSources(const std::vector<MEDIAVIDEOSOURCE>& sources,
                                                flatbuffers::FlatBufferBuilder& builder);
// Null when `options` is empty.
flatbuffers::Offset<H264Options> PackH264Options(const boost::optional<MEDIACODECOPTIONS>& options,
                                                 flatbuffers::FlatBufferBuilder& builder);

Offsets<Display> PackDisplays(const std::vector<DISPLAY>& displays, flatbuffers::FlatBufferBuilder& builder);
Offsets<NetworkInterface> PackNetworkInterfaces(const std::vector<NETWORKINTERFACE>& interfaces,
                                                flatbuffers::FlatBufferBuilder& builder);
Offsets<ShellyDevice> PackShellyDevices(const std::vector<SHELLY_DEVICE>& devices,
                                        flatbuffers::FlatBufferBuilder& builder);
Offsets<DiskStat> PackDiskStats(const std::vector<DISKSTAT>& diskstats, flatbuffers::FlatBufferBuilder& builder);

}  // namespace quarvex
