/*
 * Serializes log lines into FlatBuffers bodies, either as the log list inside a whole
 * SubscribeResponse or as one LogMessage root. Each call uses a builder of its own, so calls share
 * no state. Children are written first, the root table refers to them by offset, and the finished
 * bytes are copied out.
 */
#include "support/log_bodies/log_bodies.h"

#include "client/schema/state_generated.h"

namespace quarvex::test {

namespace {

// Writes a vector of length 0, so the field is present and reads as an empty list instead of a
// missing one.
template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> None(flatbuffers::FlatBufferBuilder& b) {
  return b.CreateVector(std::vector<flatbuffers::Offset<T>>{});
}

}  // namespace

std::vector<uint8_t> BuildStateWithLog(const std::vector<LogLine>& log) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<quarvex::LogMessage>> lines;
  for (const LogLine& line : log) {
    lines.push_back(quarvex::CreateLogMessage(b, line.time, line.severity, b.CreateString(line.message)));
  }
  auto serverlog = b.CreateVector(lines);
  auto name = b.CreateString("Quarvex NVR");
  auto text6 = b.CreateString("");
  auto architecture = b.CreateString("x86_64");
  auto text12 = b.CreateString("");
  auto environment = b.CreateVector(std::vector<flatbuffers::Offset<flatbuffers::String>>{});
  auto texts22 = b.CreateVector(std::vector<flatbuffers::Offset<flatbuffers::String>>{});
  auto onvifusers = None<quarvex::ONVIFUser>(b);
  auto groups = None<quarvex::Group>(b);
  auto users = None<quarvex::User>(b);
  auto files = None<quarvex::File>(b);
  auto receivers = None<quarvex::Receiver>(b);
  auto recordings = None<quarvex::Recording>(b);
  const quarvex::Version version(5, 2, 0);

  // FlatBuffers allows no string, vector or other table to be created while this table is open, so
  // all offsets are made above. Version is an inline struct and goes in by pointer.
  quarvex::SubscribeResponseBuilder root(b);
  root.add_name(name);
  root.add_text6(text6);
  root.add_architecture(architecture);
  root.add_text12(text12);
  root.add_version(&version);
  root.add_environmentvariables(environment);
  root.add_texts22(texts22);
  root.add_onvifusers(onvifusers);
  root.add_groups(groups);
  root.add_users(users);
  root.add_files(files);
  root.add_receivers(receivers);
  root.add_recordings(recordings);
  root.add_serverlogmessages(serverlog);
  b.Finish(root.Finish());
  // A copy, because `b` frees its buffer on return.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

std::vector<uint8_t> BuildLogEvent(const LogLine& line) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(quarvex::CreateLogMessage(b, line.time, line.severity, b.CreateString(line.message)));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

}  // namespace quarvex::test
