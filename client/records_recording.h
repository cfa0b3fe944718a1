#pragma once
// Recordings with their jobs, job sources and tracks; codec indices, index entries, recording
// statistics; recording-store files, mount points, root folders, bookmarks and clips.
//
// Plain values: members in wire order with their defaults, built member-wise with braces
// (`RECORDINGJOB{token, name, enabled, priority, sources}`); copies are deep.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "client/enumerations.h"
#include "client/log_message.h"

namespace quarvex {

struct RECORDINGJOBSOURCETRACK {
  uint64_t token = 0;
  uint32_t recordingtrackid = 0;  // a 64-bit table field
  std::vector<std::string> parameters;
  RecordingJobState state{};
  std::string error;
  std::vector<std::string> activeparameters;
};

struct RECORDINGJOBSOURCE {
  uint64_t token = 0;
  uint8_t value = 0;
  uint64_t receivertoken = 0;
  std::vector<RECORDINGJOBSOURCETRACK> tracks;
};

// The table's job state has no member; the RecordingJobAdded event carries it separately.
struct RECORDINGJOB {
  uint64_t token = 0;
  std::string name;
  bool enabled = false;
  uint64_t priority = 0;
  std::vector<RECORDINGJOBSOURCE> sources;
};

struct CODECINDEX {
  uint64_t id = 0;
  Codec codec{};
  std::string parameters;
  uint64_t timestamp = 0;
};

// One 16-byte element of a track's index list, copied whole.
struct INDEX {
  std::array<uint8_t, 16> bytes{};
};

struct RECORDINGTRACK {
  uint32_t id = std::numeric_limits<uint32_t>::max();
  std::string token;
  TrackType tracktype{};
  std::string description;
  bool fixedfiles = false;
  bool digitalsigning = false;
  bool encrypt = false;
  uint32_t flushfrequency = 0;
  bool recordonevent = false;
  uint32_t preeventtimerecordonevent = 0;
  uint32_t posteventtimerecordonevent = 0;
  std::vector<uint64_t> files;
  std::vector<INDEX> indices;
  std::vector<CODECINDEX> codecindices;
  std::vector<std::pair<uint64_t, uint64_t>> totaltrackdata;
};

// The value type of RECORDING::valuemap.
struct RECORDINGVALUE {
  int32_t value = 0;
  float first = 0.0f;
  float second = 0.0f;
};

// `optional1`, `optional2` and `valuemap` have no table field: a record read from a table has
// them empty. The defaults below differ from a record read from an empty table on purpose.
struct RECORDING {
  uint64_t token = std::numeric_limits<uint64_t>::max();
  std::string sourceid;
  std::string name;
  std::string location;
  std::string description;
  std::string address;
  std::string content;
  uint64_t retentiontime = 0;
  bool adaptivestreaming = false;
  bool relativelocation = false;
  double orientation = 0.0;
  boost::optional<double> latitude = 0.0;   // present exactly when longitude is
  boost::optional<double> longitude = 0.0;
  std::vector<RECORDINGJOB> jobs;
  std::vector<RECORDINGTRACK> tracks;
  boost::optional<uint64_t> activejob;
  RecordingType type{};
  boost::optional<float> optional1;
  boost::optional<float> optional2;
  std::map<uint32_t, RECORDINGVALUE> valuemap;
  uint64_t value = 0;
  bool flag = false;
  std::array<float, 6> floats{0.0f, 10.0f, 0.0f, 90.0f, 0.0f, 0.0f};
};

struct RECORDINGSTATISTICSENTRY {
  uint32_t id = 0;
  uint64_t value = 0;
};

struct RECORDINGSTATISTICS {
  uint64_t token = 0;
  std::vector<RECORDINGSTATISTICSENTRY> entries;
};

struct FILE {
  uint64_t token = 0;
  std::string path;
  std::string mountpoint;
  uint64_t numchunks = 0;
  uint64_t chunksize = 0;
  bool automount = false;
  FileState state{};
  FileMonitorState monitorstate{};
};

struct FILESSTATISTICSENTRY {
  uint64_t value1 = 0;
  uint64_t value2 = 0;
  uint64_t value3 = 0;
};

struct FILESSTATISTICS {
  uint64_t value = 0;
  std::vector<FILESSTATISTICSENTRY> entries;
};

struct MOUNTPOINT {
  uint64_t id = 0;
  uint64_t parentid = 0;
  uint64_t majorstdev = 0;
  uint64_t minorstdev = 0;
  std::string path;
  std::string type;
  std::string source;
};

struct FOLDER {
  std::string text;
  uint64_t value = 0;
};

struct BOOKMARK {
  uint64_t id = 0;
  std::string title;
  std::vector<uint64_t> recordingtokens;
  std::vector<uint64_t> grouptokens;
  std::vector<uint64_t> usertokens;
  uint64_t starttime = 0;
  uint64_t endtime = 0;
  std::string message;
};

struct CLIP {
  uint64_t token = 0;
  std::string name;
  std::vector<uint64_t> recordingtokens;
  uint64_t starttime = 0;
  uint64_t endtime = 0;
  uint64_t expirytime = 0;
  uint64_t size = 0;
  std::string md5;
};

// A job source as a caller describes it to AddRecordingJob / ChangeRecordingJob.
struct ADDRECORDINGJOBSOURCE {
  uint32_t value1 = 0;
  uint8_t value2 = 0;
  std::vector<std::string> texts1;
  std::string text1;
  std::string text2;
  std::string text3;
  std::vector<std::string> texts2;
};

struct CHANGERECORDINGJOBSOURCE {
  uint32_t value1 = 0;
  uint8_t value2 = 0;
  std::vector<std::string> texts1;
  std::string text1;
  std::string text2;
  std::string text3;
  std::vector<std::string> texts2;
};

struct TOKENLOGMESSAGE {
  uint64_t token = 0;
  LOGMESSAGE logmessage;
};

// Names one job source track in SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE.
struct RECORDINGJOBSOURCETRACKKEY {
  uint64_t value1 = 0;
  uint64_t value2 = 0;
  uint64_t value3 = 0;
};

}  // namespace quarvex
