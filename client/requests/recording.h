#pragma once
// Recording and recording-job requests. The two 8-bit values at the end of AddRecording and
// the members of a job source are passed through uninterpreted.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "client/enumerations.h"
#include "client/records_recording.h"
// clang-format off
#define QUARVEX_REQUESTS_RECORDING(X) \
  X(AddRecording, addrecording, (const std::string& sourceid, const std::string& name, const std::string& location, const std::string& description, const std::string& address, const std::string& content, uint64_t retentiontime, bool adaptivestreaming, bool relativelocation, double orientation, const boost::optional<double>& latitude, const boost::optional<double>& longitude, quarvex::RecordingType type, uint8_t value1, uint8_t value2), (sourceid, name, location, description, address, content, retentiontime, adaptivestreaming, relativelocation, orientation, latitude, longitude, type, value1, value2)) \
  X(AddRecordingJob, addrecordingjob, (uint64_t recordingtoken, const std::string& name, bool enabled, uint64_t priority, const std::vector<quarvex::ADDRECORDINGJOBSOURCE>& sources), (recordingtoken, name, enabled, priority, sources)) \
  X(ChangeRecording, changerecording, (uint64_t token, const std::string& sourceid, const std::string& name, const std::string& location, const std::string& description, const std::string& address, const std::string& content, uint64_t retentiontime, bool adaptivestreaming, bool relativelocation, double orientation, const boost::optional<double>& latitude, const boost::optional<double>& longitude, quarvex::RecordingType type), (token, sourceid, name, location, description, address, content, retentiontime, adaptivestreaming, relativelocation, orientation, latitude, longitude, type)) \
  X(ChangeRecordingJob, changerecordingjob, (uint64_t recordingtoken, uint64_t token, const std::string& name, bool enabled, uint64_t priority, const std::vector<quarvex::ADDRECORDINGJOBSOURCE>& sources), (recordingtoken, token, name, enabled, priority, sources))
// clang-format on
