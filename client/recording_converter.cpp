// The recording list: recordings with their jobs, job sources, source tracks and tracks.

#include <optional>

#include "client/list_converter_pattern.h"
#include "client/list_converters.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/table_reading.h"

namespace quarvex::client {

using namespace reading;

namespace {

// Turns the received table of recordings into plain records, working from the inside out: source
// tracks into sources, sources into jobs, then jobs and tracks into each recording.
// ConvertRecordings drives it and hands the same DecodeBudget down to every level, so one
// allowance covers the whole list. Jobs and their nested parts cannot be rejected by their
// converters here, while a recording or a track with a needed part absent ends the conversion with
// error 4 and no recordings. Needed parts are checked before they are dereferenced.
quarvex::RECORDINGJOBSOURCETRACK ConvertSourceTrack(const quarvex::RecordingJobSourceTrack& track,
                                                    DecodeBudget& budget) {
  return quarvex::RECORDINGJOBSOURCETRACK{track.token(),
                                          static_cast<uint32_t>(track.recordingtrackid()),
                                          Texts(track.parameters(), budget),
                                          As<RecordingJobState>(track.state()),
                                          Text(track.error(), budget),
                                          Texts(track.activeparameters(), budget)};
}

quarvex::RECORDINGJOBSOURCE ConvertSource(const quarvex::RecordingJobSource& source, DecodeBudget& budget) {
  // The braces fill the record by position, so option1 lands in the second member whatever that is
  // called; reordering the struct's members would shift values without a compile error wherever
  // the types still fit.
  return quarvex::RECORDINGJOBSOURCE{source.token(), source.option1(), source.receivertoken(),
                                     Tables<quarvex::RECORDINGJOBSOURCETRACK>(source.tracks(), budget,
                                                                              ConvertSourceTrack)};
}

quarvex::RECORDINGJOB ConvertJob(const quarvex::RecordingJob& job, DecodeBudget& budget) {
  // Braced initialisers run left to right, so the name is charged to the budget before the sources
  // and all that hangs below them.
  return quarvex::RECORDINGJOB{job.token(), Text(job.name(), budget), job.enabled(), job.priority(),
                               Tables<quarvex::RECORDINGJOBSOURCE>(job.sources(), budget, ConvertSource)};
}

// Without the list of field 30, the one snapshot of fields 26 and 28 stands in for it.
std::vector<std::pair<uint64_t, uint64_t>> TotalTrackData(const quarvex::RecordingTrack& track,
                                                          DecodeBudget& budget) {
  std::vector<std::pair<uint64_t, uint64_t>> result;
  const auto* snapshots = track.totaltrackdata();
  // Only an absent list takes this branch. A list that is present but empty goes on below and
  // yields an empty result, whereas this branch yields exactly one pair.
  if (snapshots == nullptr) {
    // The operand of sizeof is not evaluated, so front() is never called on the empty vector; it
    // only supplies the size of one pair.
    budget.Charge(sizeof(result.front()));
    result.emplace_back(track.snapshotfirst(), track.snapshotsecond());
    return result;
  }
  // The count comes from the received data, so it is charged before reserve claims memory for it.
  // Three snapshots charge for 3 elements of 16 bytes each, two 64-bit values per pair.
  ChargeList(budget, snapshots->size(), sizeof(result.front()));
  result.reserve(snapshots->size());
  for (flatbuffers::uoffset_t i = 0; i < snapshots->size(); ++i) {
    const quarvex::DataSnapshot* snapshot = snapshots->Get(i);
    result.emplace_back(snapshot->first(), snapshot->second());
  }
  return result;
}

// A track without its file or index list rejects the whole list.
std::optional<quarvex::RECORDINGTRACK> ConvertTrack(const quarvex::RecordingTrack& track, DecodeBudget& budget) {
  // Only presence is tested: empty lists pass. The test also makes the dereference of indices
  // below valid; codecindices is handed on as a pointer and is not required here.
  if (track.files() == nullptr || track.indices() == nullptr) return std::nullopt;
  // TotalTrackData receives the whole track instead of one field, because its fallback reads two
  // other fields of the same track.
  return quarvex::RECORDINGTRACK{track.id(),
                                 Text(track.token(), budget),
                                 As<TrackType>(track.tracktype()),
                                 Text(track.description(), budget),
                                 track.fixedfiles(),
                                 track.digitalsigning(),
                                 track.encrypt(),
                                 track.flushfrequency(),
                                 track.recordonevent(),
                                 track.preeventtimerecordonevent(),
                                 track.posteventtimerecordonevent(),
                                 Numbers<uint64_t>(track.files(), budget),
                                 ConvertIndices(*track.indices(), budget),
                                 ConvertCodecIndices(track.codecindices(), budget),
                                 TotalTrackData(track, budget)};
}

// Tests presence, not content, so an empty name or an empty job list passes. The address, the
// position and the active job are not tested and may be absent. The test of tracks matters most to
// the caller, which dereferences that list without a further check.
bool HasNeededFields(const quarvex::Recording& recording) {
  return recording.sourceid() != nullptr && recording.name() != nullptr && recording.location() != nullptr &&
         recording.description() != nullptr && recording.content() != nullptr && recording.jobs() != nullptr &&
         recording.tracks() != nullptr;
}

}  // namespace

Converted<quarvex::RECORDING> ConvertRecordings(const TableList<quarvex::Recording>& recordings,
                                                DecodeBudget& budget) {
  Converted<quarvex::RECORDING> result;
  ChargeList(budget, recordings.size(), sizeof(quarvex::RECORDING));
  result.second.reserve(recordings.size());
  for (flatbuffers::uoffset_t i = 0; i < recordings.size(); ++i) {
    const quarvex::Recording& recording = *recordings.Get(i);
    // Returning here discards the recordings already converted: with three recordings and no name
    // in the second, the caller gets error 4 and an empty list, not the first recording alone.
    if (!HasNeededFields(recording)) return {Error(4, kInvalidRecordingText), {}};

    std::vector<quarvex::RECORDINGJOB> jobs = Tables<quarvex::RECORDINGJOB>(recording.jobs(), budget, ConvertJob);

    // Tracks are converted in a loop of their own, not through Tables as the jobs are, because
    // ConvertTrack can refuse an element and that refusal has to end the whole conversion.
    std::vector<quarvex::RECORDINGTRACK> tracks;
    ChargeList(budget, recording.tracks()->size(), sizeof(quarvex::RECORDINGTRACK));
    tracks.reserve(recording.tracks()->size());
    for (flatbuffers::uoffset_t t = 0; t < recording.tracks()->size(); ++t) {
      std::optional<quarvex::RECORDINGTRACK> track = ConvertTrack(*recording.tracks()->Get(t), budget);
      if (!track) return {Error(4, kInvalidRecordingTrackText), {}};
      tracks.push_back(std::move(*track));
    }

    // Both stay empty without a position and are set together with one, so a real 0.0 remains
    // distinct from no position.
    boost::optional<double> latitude;
    boost::optional<double> longitude;
    if (const quarvex::LatLong* latlong = recording.latlong()) {
      latitude = latlong->latitude();
      longitude = latlong->longitude();
    }
    boost::optional<uint64_t> activejob;
    if (const quarvex::OptionalUInt64* job = recording.activejob()) activejob = job->value();

    // Filled by position, so the order must match the struct. The two boost::none and the empty
    // braces hold the places of members that this conversion leaves empty, and the last six
    // options share one nested member. Jobs and tracks are moved, which is fine because both
    // vectors are made afresh for each recording.
    result.second.push_back(quarvex::RECORDING{
        recording.token(),
        Text(recording.sourceid(), budget),
        Text(recording.name(), budget),
        Text(recording.location(), budget),
        Text(recording.description(), budget),
        Text(recording.address(), budget),
        Text(recording.content(), budget),
        recording.retentiontime(),
        recording.adaptivestreaming(),
        recording.relativelocation(),
        recording.orientation(),
        latitude,
        longitude,
        std::move(jobs),
        std::move(tracks),
        activejob,
        As<RecordingType>(recording.type()),
        boost::none,
        boost::none,
        {},
        recording.option1(),
        recording.option2(),
        {recording.option3(), recording.option4(), recording.option5(), recording.option6(), recording.option7(),
         recording.option8()}});
  }
  // An empty input also ends here with an empty vector, so the error half, left as default-made,
  // is what separates that from a rejected list.
  return result;
}

}  // namespace quarvex::client
