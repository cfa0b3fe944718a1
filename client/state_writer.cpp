// The server-state writer: a SubscribeResponse built the way a server builds it, children
// from the highest voffset down (the layouts after 52 and before 48), then the root with the
// scalars by size class. Voffset 38 is no longer declared by the schema but is still read as
// a 32-bit number, so the root is made field by field rather than by CreateSubscribeResponse.

#include <cstring>

#include "client/layout_conversion.h"
#include "client/list_writers.h"
#include "client/nested_writers.h"
#include "client/schema/state_generated.h"
#include "client/server_state.h"

namespace quarvex {

namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// The argument is evaluated before CreateVector runs, so the tables are finished by the time their
// vector is started; FlatBuffers does not allow one to be built inside the other. An empty list
// becomes a vector of length 0 and not an absent field, a difference that matters for the lists
// the reader requires.
template <typename Table>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Table>>> Tables(Builder& fbb, const Offsets<Table>& offsets) {
  return fbb.CreateVector(offsets);
}

// The explicit length keeps zero bytes inside the text from cutting it short. An empty text is
// still written, as a string of length 0, so its field is present in the reply.
flatbuffers::Offset<flatbuffers::String> Text(Builder& fbb, const std::string& text) {
  return fbb.CreateString(text.data(), text.size());
}

// The 16-byte entries exactly as stored.
flatbuffers::Offset<flatbuffers::Vector<const SubscribeResponseEntry56*>> Entries56(Builder& fbb,
                                                                                   const std::vector<INDEX>& indices) {
  // The entries are copied as raw bytes, so the schema struct and the stored array must have the
  // same size. If either one changes, this stops the build before the memcpy below can read or
  // write past the end of an entry.
  static_assert(sizeof(SubscribeResponseEntry56) == sizeof(INDEX{}.bytes));
  std::vector<SubscribeResponseEntry56> entries(indices.size());
  for (size_t i = 0; i < indices.size(); ++i) std::memcpy(&entries[i], indices[i].bytes.data(), sizeof(entries[i]));
  return fbb.CreateVectorOfStructs(entries);
}

// Member 63. The reader takes this list from voffset 130, so it is written like every other
// list rather than dropped.
Offsets<SubscribeResponseEntry130> PackEntries130(const std::vector<TEXTANDFLOATS>& entries, Builder& fbb) {
  Offsets<SubscribeResponseEntry130> result;
  result.reserve(entries.size());
  for (const TEXTANDFLOATS& e : entries) {
    // The string has to be complete before the entry's table is opened by the call below, because
    // FlatBuffers forbids creating a string while a table is under construction.
    const auto text = Text(fbb, e.text);
    // value2 is reduced to a flag, so a stored 1 and a stored 2 are written alike. The two float
    // arrays are spread over six separate fields, floats1 first, and their order must match the
    // parameters of the generated function.
    result.push_back(CreateSubscribeResponseEntry130(fbb, e.value1, e.value2 != 0, text, e.floats1[0], e.floats1[1],
                                                     e.floats1[2], e.floats2[0], e.floats2[1], e.floats2[2],
                                                     e.value3));
  }
  return result;
}

// The table is written even when its texts are all empty, so a reader of this reply finds settings
// present and does not fall back to the default port for an absent table. The strings are made in
// reverse field order, as the children of the root are.
flatbuffers::Offset<MQTTDetails> PackMqtt(const MQTT_DETAILS& mqtt, Builder& fbb) {
  const auto statemessage = Text(fbb, mqtt.statemessage);
  const auto password = Text(fbb, mqtt.password);
  const auto username = Text(fbb, mqtt.username);
  const auto hostname = Text(fbb, mqtt.hostname);
  // The schema stores the state as a signed byte. Casting through uint8_t first keeps the low
  // eight bits as they are: a state of 200 is stored as -56, which is the same byte.
  return CreateMQTTDetails(fbb, hostname, mqtt.port, username, password,
                           static_cast<int8_t>(static_cast<uint8_t>(mqtt.state)), statemessage);
}

// Like the MQTT table, this one is always written. Its six strings are built from the last to the
// first, and because the builder fills its buffer downwards, text1 ends up at the lowest address.
// value1 is reduced to a flag, while value2 is stored as the number it is.
flatbuffers::Offset<LDAPDetails> PackLdap(const LDAP_DETAILS& ldap, Builder& fbb) {
  const auto text6 = Text(fbb, ldap.text6);
  const auto text5 = Text(fbb, ldap.text5);
  const auto text4 = Text(fbb, ldap.text4);
  const auto text3 = Text(fbb, ldap.text3);
  const auto text2 = Text(fbb, ldap.text2);
  const auto text1 = Text(fbb, ldap.text1);
  return CreateLDAPDetails(fbb, ldap.value1 != 0, text1, ldap.value2, ldap.flag, text2, text3, text4, text5, text6);
}

// Must stay equal to kNumber38 in the reader. Voffsets start at 4 and grow by 2 for each field, so
// 38 is the slot of field index (38 - 4) / 2 = 17.
constexpr flatbuffers::voffset_t kValue38 = 38;

}  // namespace

// Builds one complete reply in `fbb` and leaves it there finished. Clear discards whatever the
// builder held, so offsets and buffer pointers from an earlier build must not be used afterwards.
// The trailing underscore marks an offset in the buffer, as opposed to the member of the same name
// that it was made from.
void SUBSCRIBEPAYLOAD::PackSubscribeResponse(Builder& fbb) const {
  fbb.Clear();
  // Children, highest voffset first.
  const auto smtpservers_ = Tables(fbb, PackSMTPServers(smtpservers, fbb));                   // 152
  const auto schedules_ = Tables(fbb, PackSchedules(schedules, fbb));                        // 150
  const auto networkinterfaces_ = Tables(fbb, PackNetworkInterfaces(networkinterfaces, fbb));  // 148
  const auto telegrambottoken_ = Text(fbb, telegrambottoken);                                // 146
  const auto rtmpoutputs_ = Tables(fbb, PackRTMPOutputs(rtmpoutputs, fbb));                  // 144
  const auto shellydevices_ = Tables(fbb, PackShellyDevices(shellydevices, fbb));            // 142
  const auto list4_ = Tables(fbb, PackSubscribeResponseEntries140(list4, fbb));              // 140
  const auto iostatemessage_ = Text(fbb, iostatemessage);                                    // 138
  const auto chips_ = Tables(fbb, PackIOChips(chips, fbb));                                  // 134
  const auto list3_ = Tables(fbb, PackEntries130(list3, fbb));                               // 130
  const auto clips_ = Tables(fbb, PackClips(clips, fbb));                                    // 128
  const auto text10_ = Text(fbb, text10);                                                    // 126
  const auto dvlaapikey_ = Text(fbb, dvlaapikey);                                            // 122
  const auto nodes_ = Tables(fbb, PackNodes(nodes, fbb));                                    // 120
  const auto ldap_ = PackLdap(ldap, fbb);                                                    // 118
  const auto text9_ = Text(fbb, text9);                                                      // 116
  const auto apistatemessage_ = Text(fbb, apistatemessage);                                  // 114
  const auto apikey_ = Text(fbb, apikey);                                                    // 108
  const auto bookmarks_ = Tables(fbb, PackBookmarks(bookmarks, fbb));                        // 106
  const auto list2_ = Tables(fbb, PackSubscribeResponseEntries102(list2, fbb));              // 102
  const auto list1_ = Tables(fbb, PackSubscribeResponseEntries100(list1, fbb));              // 100
  const auto values3_ = fbb.CreateVector(values3);                                           // 92
  const auto values2_ = fbb.CreateVector(values2);                                           // 90
  const auto displays_ = Tables(fbb, PackDisplays(displays, fbb));                           // 88
  const auto text8_ = Text(fbb, text8);                                                      // 84
  const auto values1_ = fbb.CreateVector(values1);                                           // 82
  const auto mediaprofiles_ = Tables(fbb, PackMediaProfiles(mediaprofiles, fbb));            // 80
  const auto mediavideosources_ = Tables(fbb, PackMediaVideoSources(mediavideosources, fbb));  // 78
  const auto mqtt_ = PackMqtt(mqtt, fbb);                                                    // 74
  const auto eventactions_ = Tables(fbb, PackEventActions(eventactions, fbb));               // 72
  const auto diskstates_ = Tables(fbb, PackDiskStates(diskstates, fbb));                     // 70
  const auto plugins_ = Tables(fbb, PackPlugins(plugins, fbb));                              // 68
  const auto texts3_ = fbb.CreateVectorOfStrings(texts3);                                    // 66
  const auto text7_ = Text(fbb, text7);                                                      // 62
  const auto text6_ = Text(fbb, text6);                                                      // 58
  const auto indices_ = Entries56(fbb, indices);                                             // 56
  const auto layouts_ = Tables(fbb, PackLayouts(layouts, fbb));                              // 50
  const auto mountpoints_ = Tables(fbb, PackMountPoints(mountpoints, fbb));                  // 42
  const auto maps_ = Tables(fbb, PackMaps(maps, fbb));                                       // 40
  // From here down to text1_, everything except text5_ is a child that DecodeHead refuses to do
  // without. Each is created even when its member is empty, so an empty payload does not fail
  // there with code 9.
  const auto serverlogmessages_ = Tables(fbb, PackLogMessages(serverlogmessages, fbb));      // 36
  const auto recordings_ = Tables(fbb, PackRecordings(recordings, fbb));                     // 34
  const auto receivers_ = Tables(fbb, PackReceivers(receivers, fbb));                        // 32
  const auto files_ = Tables(fbb, PackFiles(files, fbb));                                    // 30
  const auto users_ = Tables(fbb, PackUsers(users, fbb));                                    // 28
  const auto groups_ = Tables(fbb, PackGroups(groups, fbb));                                 // 26
  const auto onvifusers_ = Tables(fbb, PackONVIFUsers(onvifusers, fbb));                     // 24
  const auto texts2_ = fbb.CreateVectorOfStrings(texts2);                                    // 22
  const auto texts1_ = fbb.CreateVectorOfStrings(texts1);                                    // 20
  const auto text5_ = Text(fbb, text5);                                                      // 14
  const auto text4_ = Text(fbb, text4);                                                      // 12
  const auto text3_ = Text(fbb, text3);                                                      // 8
  const auto text2_ = Text(fbb, text2);                                                      // 6
  const auto text1_ = Text(fbb, text1);                                                      // 4

  // The version and the position are structs that are copied into the root table itself, so they
  // have no offset and only need to live until their add calls below.
  const Version version_(version.major, version.minor, version.build);
  // Without a position this holds a default value that is not written, because add_latlong below
  // is guarded by the same test.
  const LatLong position = latlong ? LatLong(latlong->latitude, latlong->longitude) : LatLong();

  // The root in the generated builders' order: 8-byte scalars, then offsets, structs and
  // 4-byte scalars, then 2-byte, then 1-byte fields, each class from the highest voffset.
  SubscribeResponseBuilder root(fbb);
  // The root table is open from here until root.Finish(), so no string, vector or other table may
  // be created in between. A scalar equal to its schema default is left out unless the builder is
  // told to force defaults. The order of the add calls shapes the padding and the bytes but not
  // what is read back, since the vtable records where each field lies.
  root.add_value124(value13);
  root.add_value76(value10);
  root.add_locationretentiontime(value9);
  root.add_locationtime(value7);
  root.add_identifier(value2);
  root.add_smtpservers(smtpservers_);
  root.add_schedules(schedules_);
  root.add_networkinterfaces(networkinterfaces_);
  root.add_telegrambottoken(telegrambottoken_);
  root.add_rtmpoutputs(rtmpoutputs_);
  root.add_shellydevices(shellydevices_);
  root.add_entries140(list4_);
  root.add_iostatemessage(iostatemessage_);
  root.add_chips(chips_);
  root.add_entries130(list3_);
  root.add_clips(clips_);
  // text10 goes to the field named dvlaapikey at 126 and the member dvlaapikey to text122, which
  // is the crossing that DecodeSubscribeTail undoes.
  root.add_dvlaapikey(text10_);
  root.add_text122(dvlaapikey_);
  root.add_nodes(nodes_);
  root.add_ldap(ldap_);
  root.add_globalmessage(text9_);
  root.add_apistatemessage(apistatemessage_);
  root.add_apikey(apikey_);
  root.add_bookmarks(bookmarks_);
  root.add_entries102(list2_);
  root.add_cudadevices(list1_);
  root.add_numbers92(values3_);
  root.add_numbers90(values2_);
  root.add_displays(displays_);
  root.add_text84(text8_);
  root.add_numbers82(values1_);
  root.add_mediaprofiles(mediaprofiles_);
  root.add_mediavideosources(mediavideosources_);
  root.add_mqtt(mqtt_);
  root.add_eventactions(eventactions_);
  root.add_diskstates(diskstates_);
  root.add_plugins(plugins_);
  root.add_openstreetmapbaseuris(texts3_);
  root.add_gpsdevicestatemessage(text7_);
  root.add_gpsdevice(text6_);
  root.add_entries56(indices_);
  // Leaving the field out is how an absent position is expressed. Adding the default struct
  // instead would be read back as a real position.
  if (latlong) root.add_latlong(&position);
  root.add_layouts(layouts_);
  root.add_value48(value6);
  root.add_value46(value5);
  root.add_value44(value4);
  root.add_mountpoints(mountpoints_);
  root.add_maps(maps_);
  // Goes through `fbb` because the generated builder has no method for this voffset. It lands in
  // the root only because that table is the one open in `fbb`, so the line must stay between the
  // construction of `root` and its Finish. With the default of 0, a value3 of 0 is not stored, and
  // ReadNumber38 returns 0 for the absent field.
  fbb.AddElement<uint32_t>(kValue38, value3, 0);
  root.add_serverlogmessages(serverlogmessages_);
  root.add_recordings(recordings_);
  root.add_receivers(receivers_);
  root.add_files(files_);
  root.add_users(users_);
  root.add_groups(groups_);
  root.add_onvifusers(onvifusers_);
  root.add_texts22(texts2_);
  root.add_environmentvariables(texts1_);
  // A struct has no default that would be dropped, so even version 0.0.0 is written and passes the
  // reader's null test.
  root.add_version(&version_);
  root.add_text14(text5_);
  root.add_text12(text4_);
  root.add_operatingsystem(value1);
  root.add_architecture(text3_);
  root.add_text6(text2_);
  root.add_name(text1_);
  root.add_value96(value12);
  root.add_value94(value11);
  // Uses the same cast through uint8_t as the MQTT state, and so does apistate below, to keep the
  // byte unchanged in the signed field.
  root.add_iostate(static_cast<int8_t>(static_cast<uint8_t>(iostate)));
  root.add_upnpenabled(flag2);
  root.add_apistate(static_cast<int8_t>(static_cast<uint8_t>(apistate)));
  root.add_apienabled(apienabled);
  root.add_flag104(flag1);
  root.add_cloudreporting(cloudreporting);
  root.add_gpsdevicestate(value8);
  // The inner Finish closes the table and settles its vtable; the outer one puts the root offset
  // in front. Both are needed before the buffer can be taken from `fbb`, and the builder accepts
  // no further data until it is cleared.
  fbb.Finish(root.Finish());
}

}  // namespace quarvex
