/*
 * Builds the two server-state replies as finished FlatBuffers bodies, either complete or with a
 * chosen gap. FlatBuffers cannot write a string, vector or table while another table is open, so
 * BuildHead first writes the shared children and returns their offsets, each public function
 * writes its own children, and only then is the root opened and AddHead links them in. The options
 * act at two points: a rejected element is made while the children are written, and an omitted
 * root field is simply not linked. The bytes of an omitted child therefore stay in the buffer,
 * unreferenced.
 */
#include "support/dispatch_client/state_bodies.h"

#include <string>

#include "client/schema/state_generated.h"
#include "support/schema/sample_state.h"

namespace quarvex::client::testing {

namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// CreateVector copies the offset into the buffer during the call, so the address of the by-value
// parameter is good enough. The element must come from the same builder.
template <typename T>
Offset<flatbuffers::Vector<Offset<T>>> One(FlatBufferBuilder& b, Offset<T> element) {
  return b.CreateVector(&element, 1);
}

// The strings are written first and only their offsets collected, because a string cannot be
// created while a vector is open.
Offset<flatbuffers::Vector<Offset<flatbuffers::String>>> Texts(FlatBufferBuilder& b,
                                                               std::initializer_list<const char*> texts) {
  std::vector<Offset<flatbuffers::String>> offsets;
  for (const char* text : texts) offsets.push_back(b.CreateString(text));
  return b.CreateVector(offsets);
}

// Writes the text once, then count offsets to it. Offsets are relative, so each slot holds a
// different number that leads to the same string. With the 24-byte text used below, 1000 entries
// take 4000 bytes of offsets but make a copying reader produce 24000 bytes of text. The vector is
// filled from its end, which makes no difference when all entries are equal.
Offset<flatbuffers::Vector<Offset<flatbuffers::String>>> Aliased(FlatBufferBuilder& b, const char* text,
                                                                 uint32_t count) {
  const Offset<flatbuffers::String> one = b.CreateString(text);
  b.StartVector(count, sizeof(flatbuffers::uoffset_t));
  for (uint32_t i = 0; i < count; ++i) b.PushElement(one);
  return Offset<flatbuffers::Vector<Offset<flatbuffers::String>>>(b.EndVector(count));
}

// The lists and tables shared by both replies, built before their root.
struct Head {
  // Offsets are positions in one builder's buffer, so a Head may only be used with the builder
  // that BuildHead was given. BuildHead sets every member; a null offset would make the matching
  // add call write nothing.
  Offset<flatbuffers::String> name, text6, architecture, text12, text14;
  Offset<flatbuffers::Vector<Offset<flatbuffers::String>>> environment, texts22;
  Offset<flatbuffers::Vector<Offset<quarvex::ONVIFUser>>> onvifusers;
  Offset<flatbuffers::Vector<Offset<quarvex::Group>>> groups;
  Offset<flatbuffers::Vector<Offset<quarvex::User>>> users;
  Offset<flatbuffers::Vector<Offset<quarvex::File>>> files;
  Offset<flatbuffers::Vector<Offset<quarvex::Receiver>>> receivers;
  Offset<flatbuffers::Vector<Offset<quarvex::Recording>>> recordings;
  Offset<flatbuffers::Vector<Offset<quarvex::LogMessage>>> log;
  Offset<flatbuffers::Vector<Offset<quarvex::Map>>> maps;
  Offset<flatbuffers::Vector<Offset<quarvex::MountPoint>>> mountpoints;
  Offset<flatbuffers::Vector<Offset<quarvex::Layout>>> layouts;
};

// The invalid flag wins: when both are set, the recording without a source id is built and the
// track flag has no effect.
Offset<quarvex::Recording> BuildRecording(FlatBufferBuilder& b, bool invalid, bool invalid_track) {
  // A null offset leaves the field out of the table, which is different from storing an empty
  // string.
  if (invalid) return quarvex::CreateRecording(b, 5, 0, b.CreateString("no source id"));
  if (!invalid_track) return schema::testing::BuildSampleRecording(b);
  // The track ends after its file list, so its index list is absent. The recording around it gets
  // its strings and an empty job list, which leaves the track as the reason for a rejection.
  auto files = b.CreateVector(std::vector<uint64_t>{1});
  auto track = quarvex::CreateRecordingTrack(b, 1, b.CreateString("audio"), 1, 0, false, false, false, 0, files);
  return quarvex::CreateRecording(b, 6, b.CreateString("s"), b.CreateString("n"), b.CreateString("l"),
                                  b.CreateString("d"), 0, b.CreateString("c"), 0,
                                  b.CreateVector(std::vector<Offset<quarvex::RecordingJob>>{}), One(b, track));
}

// Must run before a root builder is opened on b. Strings created inside an argument list are
// finished before the Create function opens its table, but C++ leaves their order among themselves
// open, so tests should not rely on byte positions within the body.
Head BuildHead(FlatBufferBuilder& b, const StateOptions& options) {
  Head h;
  h.name = b.CreateString("Quarvex NVR");
  h.text6 = b.CreateString("text6");
  h.architecture = b.CreateString("x86_64");
  h.text12 = b.CreateString("text12");
  h.text14 = b.CreateString("text14");
  h.environment = options.aliased_environment == 0 ? Texts(b, {"PATH=/usr/bin", "LANG=C"})
                                                    : Aliased(b, "QUARVEX_LOG=/var/quarvex", options.aliased_environment);
  h.texts22 = Texts(b, {"texts22"});
  // This case passes 0 as a number for the user's first field, while the cases below drop a string
  // or a list by passing a null offset. In those, the conditional also skips creating the child.
  h.onvifusers = One(b, quarvex::CreateONVIFUser(b, options.invalid_list == 24 ? 0 : 11, b.CreateString("onvif"), 2));
  h.groups = One(b, quarvex::CreateGroup(b, 12, b.CreateString("Operators"), true, true, false,
                                         options.invalid_list == 26 ? 0 : b.CreateVector(std::vector<uint64_t>{7}),
                                         true));
  h.users = One(b, quarvex::CreateUser(b, 13, options.invalid_list == 28 ? 0 : b.CreateString("alice"), 12,
                                       b.CreateVector(std::vector<int64_t>{-100123, 4567})));
  h.files = One(b, quarvex::CreateFile(b, 14, b.CreateString("/data/store0.qvx"),
                                       options.invalid_list == 30 ? 0 : b.CreateString("/data"), 1024, 16777216,
                                       true, 1, 2));
  h.receivers = One(b, quarvex::CreateReceiver(b, 15, 1,
                                               options.invalid_list == 32 ? 0 : b.CreateString("rtsp://10.0.0.10/1"),
                                               false, 0, 0, 0, 3));
  h.recordings = One(b, BuildRecording(b, options.invalid_list == 34, options.invalid_track));
  std::vector<Offset<quarvex::LogMessage>> lines;
  for (uint32_t i = 1; i <= options.log_lines; ++i) {
    auto text = b.CreateString("line " + std::to_string(i));
    lines.push_back(quarvex::CreateLogMessage(b, 1000 + i, static_cast<uint8_t>(i % 6), i == 2 ? 0 : text));
  }
  h.log = b.CreateVector(lines);
  // The map without its md5 string stands between two complete ones, so a reader that stops there
  // gives a different result from one that carries on.
  std::vector<Offset<quarvex::Map>> maps = {
      quarvex::CreateMap(b, 41, b.CreateString("Ground"), b.CreateString("A"), b.CreateString("md5a"), 2),
      quarvex::CreateMap(b, 42, b.CreateString("No image"), b.CreateString("B"), 0, 3),
      quarvex::CreateMap(b, 43, b.CreateString("First"), b.CreateString("C"), b.CreateString("md5c"), 4)};
  h.maps = b.CreateVector(maps);
  h.mountpoints = One(b, quarvex::CreateMountPoint(b, 15, 1, 8, 1, b.CreateString("/data"), b.CreateString("ext4"),
                                                   b.CreateString("/dev/sdb1")));
  // Built from the inside out: view, window, layout. Both lists of the window point to the same
  // view table, which FlatBuffers allows.
  auto view = quarvex::CreateLayoutView(b, 44, 1, 2, 3, 4, 5);
  auto window = quarvex::CreateLayoutWindow(b, 40, true, false, -1920, 0, 1920, 1080, 10, 20, 1600, 900, 4, 4,
                                            One(b, view), One(b, view));
  h.layouts = One(b, quarvex::CreateLayout(b, 39, b.CreateString("Entrance"), One(b, window), true));
  return h;
}

// A template because the two generated root builders are unrelated types that share these add
// functions. The numbers are voffsets and hold for both replies only up to 42. Layouts and
// position sit at 50 and 54 in one reply and at 44 and 46 in the other, so the callers add those
// themselves.
template <typename Builder>
void AddHead(Builder& root, const Head& h, const std::set<uint16_t>& omit) {
  const auto keep = [&](uint16_t voffset) { return omit.count(voffset) == 0; };
  if (keep(4)) root.add_name(h.name);
  if (keep(6)) root.add_text6(h.text6);
  if (keep(8)) root.add_architecture(h.architecture);
  if (keep(10)) root.add_operatingsystem(-3);
  if (keep(12)) root.add_text12(h.text12);
  if (keep(14)) root.add_text14(h.text14);
  // A struct is stored inside the table and copied by the add call, so unlike the strings and
  // lists it can be made while the root is open.
  const quarvex::Version version(5, 2, 1234);
  if (keep(16)) root.add_version(&version);
  if (keep(18)) root.add_identifier(0x0123456789abcdef);
  if (keep(20)) root.add_environmentvariables(h.environment);
  if (keep(22)) root.add_texts22(h.texts22);
  if (keep(24)) root.add_onvifusers(h.onvifusers);
  if (keep(26)) root.add_groups(h.groups);
  if (keep(28)) root.add_users(h.users);
  if (keep(30)) root.add_files(h.files);
  if (keep(32)) root.add_receivers(h.receivers);
  if (keep(34)) root.add_recordings(h.recordings);
  if (keep(36)) root.add_serverlogmessages(h.log);
  if (keep(40)) root.add_maps(h.maps);
  if (keep(42)) root.add_mountpoints(h.mountpoints);
}

}  // namespace

std::vector<uint8_t> BuildSubscribeBody(const StateOptions& options) {
  FlatBufferBuilder b;
  const Head head = BuildHead(b, options);
  const auto keep = [&](uint16_t voffset) { return options.omit.count(voffset) == 0; };
  auto mqtt = quarvex::CreateMQTTDetails(b, b.CreateString("broker"), 0, 0, 0, 2);
  auto ldap = quarvex::CreateLDAPDetails(b, true, b.CreateString("ldap.local"), 636, false);
  // Only invalid_list 120 spoils this recording; invalid_track reaches just the one in the head.
  auto node_recording = BuildRecording(b, options.invalid_list == 120, false);
  // The second node stops after its address, so it has no recordings list at all. The schedules
  // and disk states below likewise pair a fuller element with one that lacks a field.
  std::vector<Offset<quarvex::Node>> nodes = {
      quarvex::CreateNode(b, 61, b.CreateString("10.0.0.30"), b.CreateString("pw"), 2, 0, One(b, node_recording)),
      quarvex::CreateNode(b, 62, b.CreateString("10.0.0.31"))};
  auto node_list = b.CreateVector(nodes);
  std::vector<Offset<quarvex::Schedule>> schedules = {
      quarvex::CreateSchedule(b, 71, 0, b.CreateString("Office"), b.CreateVector(std::vector<uint8_t>{0, 1, 2})),
      quarvex::CreateSchedule(b, 72, 0, b.CreateString("No switches"))};
  auto schedule_list = b.CreateVector(schedules);
  // The first source is an empty string that is present in the body, not a missing field.
  std::vector<Offset<quarvex::ShellyDevice>> shelly = {
      quarvex::CreateShellyDevice(b, 81, b.CreateString(""), b.CreateString("empty source")),
      quarvex::CreateShellyDevice(b, 82, b.CreateString("mdns"), b.CreateString("Gate"))};
  auto shelly_list = b.CreateVector(shelly);
  auto disk_list = b.CreateVector(std::vector<Offset<quarvex::DiskState>>{
      quarvex::CreateDiskState(b, b.CreateString("disk0"), b.CreateString("/dev/sdb"), 1),
      quarvex::CreateDiskState(b, b.CreateString("disk1"), 0, 1)});
  auto entries56 = b.CreateVectorOfStructs(std::vector<quarvex::SubscribeResponseEntry56>{{56, 5656}});
  const quarvex::LatLong position(51.5, -0.125);

  // This opens the root table. Anything it refers to must exist by now, and no string, vector or
  // other table may be created until Finish.
  quarvex::SubscribeResponseBuilder root(b);
  AddHead(root, head, options.omit);
  if (keep(44)) root.add_value44(44);
  if (keep(50)) root.add_layouts(head.layouts);
  if (keep(54)) root.add_latlong(&position);
  if (keep(56)) root.add_entries56(entries56);
  if (keep(70)) root.add_diskstates(disk_list);
  if (keep(74)) root.add_mqtt(mqtt);
  if (keep(112)) root.add_apistate(0);
  if (keep(118)) root.add_ldap(ldap);
  if (keep(120)) root.add_nodes(node_list);
  if (keep(142)) root.add_shellydevices(shelly_list);
  if (keep(150)) root.add_schedules(schedule_list);
  b.Finish(root.Finish());
  // The bytes are copied out because the builder frees its buffer on return. The buffer can only
  // be read after Finish.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// Voffset 44 means the layouts here but value44 in the subscribe reply, so an omit set cannot
// simply be reused for both. An invalid_list of 120 changes nothing, as this reply has no nodes.
std::vector<uint8_t> BuildGetStateBody(const StateOptions& options) {
  FlatBufferBuilder b;
  const Head head = BuildHead(b, options);
  const quarvex::LatLong position(-33.9, 151.2);
  quarvex::GetStateResponseBuilder root(b);
  AddHead(root, head, options.omit);
  if (options.omit.count(44) == 0) root.add_layouts(head.layouts);
  if (options.omit.count(46) == 0) root.add_latlong(&position);
  b.Finish(root.Finish());
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

}  // namespace quarvex::client::testing
