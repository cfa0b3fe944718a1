// Recording and recording-job requests.
#include "client/client.h"
#include "client/schema/recordings_generated.h"

namespace quarvex::client {

namespace {

// A position is sent only when both halves hold a value; one alone is dropped.
boost::optional<quarvex::LatLong> Position(const boost::optional<double>& latitude,
                                           const boost::optional<double>& longitude) {
  // The test asks whether a value is held, not whether it is nonzero: 0.0 and 0.0 make a position,
  // while 52.0 with no longitude makes none.
  if (!latitude || !longitude) return boost::none;
  return quarvex::LatLong(*latitude, *longitude);
}

// One job-source table per source, in order; Add and Change share the layout. Member 7 first,
// then the strings of members 6, 5 and 4, then member 3.
template <typename Table, typename Create>
std::vector<flatbuffers::Offset<Table>> PackJobSources(flatbuffers::FlatBufferBuilder& builder,
                                                       const std::vector<quarvex::ADDRECORDINGJOBSOURCE>& sources,
                                                       Create create) {
  // Holds offsets into the builder, not the tables themselves, so the result is of use only with
  // this builder and only until it is cleared.
  std::vector<flatbuffers::Offset<Table>> tables;
  tables.reserve(sources.size());
  for (const quarvex::ADDRECORDINGJOBSOURCE& source : sources) {
    // Everything a source refers to is written before create starts its table, because FlatBuffers
    // does not allow a string or vector to be made while a table is open.
    const auto texts2 = builder.CreateVectorOfStrings(source.texts2);
    const auto text3 = builder.CreateString(source.text3);
    const auto text2 = builder.CreateString(source.text2);
    const auto text1 = builder.CreateString(source.text1);
    const auto texts1 = builder.CreateVectorOfStrings(source.texts1);
    // The arguments follow the member order, the reverse of the order of creation above. Result i
    // belongs to sources[i], and repeated sources each get their own table.
    tables.push_back(create(builder, source.value1, source.value2, texts1, text1, text2, text3, texts2));
  }
  // With no sources this is empty, and the callers then write a vector of length 0 rather than
  // leaving the field out.
  return tables;
}

}  // namespace

// None of the four requests in this group uses the mechanical send macros: each carries at least a
// name string, so its builder is written out below.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_RECORDING)

void Client::SendAddRecording(const std::string& sourceid, const std::string& name, const std::string& location,
                              const std::string& description, const std::string& address, const std::string& content,
                              uint64_t retentiontime, bool adaptivestreaming, bool relativelocation,
                              double orientation, const boost::optional<double>& latitude,
                              const boost::optional<double>& longitude, quarvex::RecordingType type, uint8_t value1,
                              uint8_t value2) {
  builder_.Clear();
  // This local has to live until the request table is made, because the table copies the position
  // through a pointer to it. When Position returns none, get_ptr() is null and the field is left
  // out.
  const boost::optional<quarvex::LatLong> latlong = Position(latitude, longitude);
  // The six strings are made in the reverse of their argument order, and an empty one is still
  // written with length 0.
  const auto contentstring = builder_.CreateString(content);
  const auto addressstring = builder_.CreateString(address);
  const auto descriptionstring = builder_.CreateString(description);
  const auto locationstring = builder_.CreateString(location);
  const auto namestring = builder_.CreateString(name);
  const auto sourceidstring = builder_.CreateString(sourceid);
  // value1 and value2 come last in the method's parameters but go right after the retention time
  // here. They share one type, so swapping them would compile. The recording type is narrowed to a
  // signed 16-bit number, so an enumerator above 32767 would not survive the cast.
  builder_.Finish(quarvex::CreateAddRecordingRequest(
      builder_, sourceidstring, namestring, locationstring, descriptionstring, addressstring, contentstring,
      retentiontime, value1, value2, adaptivestreaming, relativelocation, orientation, latlong.get_ptr(),
      static_cast<int16_t>(type)));
  AppendFrame(quarvex::Message{kinds::addrecording::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The active job (20) is the server's: never sent.
void Client::SendChangeRecording(uint64_t token, const std::string& sourceid, const std::string& name,
                                 const std::string& location, const std::string& description,
                                 const std::string& address, const std::string& content, uint64_t retentiontime,
                                 bool adaptivestreaming, bool relativelocation, double orientation,
                                 const boost::optional<double>& latitude, const boost::optional<double>& longitude,
                                 quarvex::RecordingType type) {
  builder_.Clear();
  // The rule is the same as for adding: a caller that passes only one coordinate sends a change
  // with no position in it.
  const boost::optional<quarvex::LatLong> latlong = Position(latitude, longitude);
  const auto contentstring = builder_.CreateString(content);
  const auto addressstring = builder_.CreateString(address);
  const auto descriptionstring = builder_.CreateString(description);
  const auto locationstring = builder_.CreateString(location);
  const auto namestring = builder_.CreateString(name);
  const auto sourceidstring = builder_.CreateString(sourceid);
  // The nullptr holds the active job's place in the argument list. The add request has value1 and
  // value2 at that point, which this one lacks, so the two calls cannot be copied onto each other.
  builder_.Finish(quarvex::CreateChangeRecordingRequest(
      builder_, token, sourceidstring, namestring, locationstring, descriptionstring, addressstring, contentstring,
      retentiontime, nullptr, adaptivestreaming, relativelocation, orientation, latlong.get_ptr(),
      static_cast<int16_t>(type)));
  AppendFrame(quarvex::Message{kinds::changerecording::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// Builds from the inside out: source tables, the vector of their offsets, the name, then the
// request that refers to both.
void Client::SendAddRecordingJob(uint64_t recordingtoken, const std::string& name, bool enabled, uint64_t priority,
                                 const std::vector<quarvex::ADDRECORDINGJOBSOURCE>& sources) {
  builder_.Clear();
  // The table type is named because it appears only in the return type and cannot be deduced. The
  // lambda takes its arguments as auto&& so that the builder arrives by reference; a
  // FlatBufferBuilder cannot be copied.
  const auto tables = PackJobSources<quarvex::AddRecordingJobSource>(
      builder_, sources, [](auto&&... fields) { return quarvex::CreateAddRecordingJobSource(fields...); });
  const auto sourcevector = builder_.CreateVector(tables);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(
      quarvex::CreateAddRecordingJobRequest(builder_, recordingtoken, namestring, enabled, priority, sourcevector));
  AppendFrame(quarvex::Message{kinds::addrecordingjob::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// Takes two tokens of the same type, the recording's first and then the job's, so a caller that
// swaps them gets no compile error.
void Client::SendChangeRecordingJob(uint64_t recordingtoken, uint64_t token, const std::string& name, bool enabled,
                                    uint64_t priority, const std::vector<quarvex::ADDRECORDINGJOBSOURCE>& sources) {
  builder_.Clear();
  // The change request has its own source table type, so the add request's offsets would not fit
  // its vector, although both are filled from the same source records.
  const auto tables = PackJobSources<quarvex::ChangeRecordingJobSource>(
      builder_, sources, [](auto&&... fields) { return quarvex::CreateChangeRecordingJobSource(fields...); });
  const auto sourcevector = builder_.CreateVector(tables);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateChangeRecordingJobRequest(builder_, recordingtoken, token, namestring, enabled,
                                                           priority, sourcevector));
  AppendFrame(quarvex::Message{kinds::changerecordingjob::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
