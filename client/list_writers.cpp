// The record list writers: each is one function that builds a record's children in the
// order the server builds them and then its table through the generated Create function,
// which adds fields by size class and leaves out scalars equal to their defaults.

#include "client/list_writers.h"

#include <cstdint>
#include <type_traits>

#include "client/schema/bookmarks_generated.h"
#include "client/schema/common_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex {

namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// One table per record, in list order.
template <typename Table, typename Record, typename One>
Offsets<Table> PackEach(const std::vector<Record>& records, Builder& fbb, One one) {
  // The result holds one offset per record, duplicates included, and is not yet a vector in the
  // buffer; the caller still has to pass it to CreateVector, as PackNodes does with its
  // recordings. Since `one` creates strings and tables, no table may be open in the builder
  // meanwhile.
  Offsets<Table> result;
  result.reserve(records.size());
  for (const Record& record : records) result.push_back(one(record, fbb));
  return result;
}

// An enumeration's stored value as the table field's type, bit pattern kept.
template <typename Field, typename Enum>
Field Stored(Enum value) {
  // Going through the underlying type makes the conversion one between plain integers. A stored
  // 200 in an unsigned 8-bit enumeration becomes -56 in an int8_t field, the same eight bits.
  // Field has to be as wide as the table's field: a 300 squeezed into int8_t would come out as 44.
  return static_cast<Field>(static_cast<std::underlying_type_t<Enum>>(value));
}

// Passing the length keeps text with zero bytes whole. Empty text still gives a real string and
// not a null offset, so the field is present for readers that test for it.
flatbuffers::Offset<flatbuffers::String> Text(Builder& fbb, const std::string& text) {
  return fbb.CreateString(text.data(), text.size());
}

}  // namespace

// The children are built in the reverse of their argument order, message first and title last, a
// pattern most writers below share. It fixes the byte layout only; which field a child fills
// depends on its position in the Create call.
Offsets<Bookmark> PackBookmarks(const std::vector<BOOKMARK>& bookmarks, Builder& fbb) {
  return PackEach<Bookmark>(bookmarks, fbb, [](const BOOKMARK& b, Builder& fbb) {
    const auto message = Text(fbb, b.message);
    const auto usertokens = fbb.CreateVector(b.usertokens);
    const auto grouptokens = fbb.CreateVector(b.grouptokens);
    const auto recordingtokens = fbb.CreateVector(b.recordingtokens);
    const auto title = Text(fbb, b.title);
    return CreateBookmark(fbb, b.id, title, recordingtokens, grouptokens, usertokens, b.starttime, b.endtime, message);
  });
}

// The md5 is written as the record holds it; nothing is computed or compared here.
Offsets<Clip> PackClips(const std::vector<CLIP>& clips, Builder& fbb) {
  return PackEach<Clip>(clips, fbb, [](const CLIP& c, Builder& fbb) {
    const auto md5 = Text(fbb, c.md5);
    const auto recordingtokens = fbb.CreateVector(c.recordingtokens);
    const auto name = Text(fbb, c.name);
    return CreateClip(fbb, c.token, name, recordingtokens, c.starttime, c.endtime, c.expirytime, c.size, md5);
  });
}

// Both children are strings, so exchanging id and device in the call would compile and go
// unnoticed.
Offsets<DiskState> PackDiskStates(const std::vector<DISKSTATE>& diskstates, Builder& fbb) {
  return PackEach<DiskState>(diskstates, fbb, [](const DISKSTATE& d, Builder& fbb) {
    const auto device = Text(fbb, d.device);
    const auto id = Text(fbb, d.id);
    return CreateDiskState(fbb, id, device, Stored<int8_t>(d.smartstatus));
  });
}

// Path and mountpoint are written even when empty, which is what lets ConvertFiles accept such a
// file: it rejects a list only for a missing string.
Offsets<File> PackFiles(const std::vector<FILE>& files, Builder& fbb) {
  return PackEach<File>(files, fbb, [](const FILE& f, Builder& fbb) {
    const auto mountpoint = Text(fbb, f.mountpoint);
    const auto path = Text(fbb, f.path);
    return CreateFile(fbb, f.token, path, mountpoint, f.numchunks, f.chunksize, f.automount,
                      Stored<int8_t>(f.state), Stored<int8_t>(f.monitorstate));
  });
}

// The arguments follow the table's field order, which differs from the member order that
// ConvertGroups fills. A new right has to be placed in both calls separately. The recordings
// vector is written even for a group without any, because ConvertGroups requires it.
Offsets<Group> PackGroups(const std::vector<GROUP>& groups, Builder& fbb) {
  return PackEach<Group>(groups, fbb, [](const GROUP& g, Builder& fbb) {
    const auto ldapgroupname = Text(fbb, g.ldapgroupname);
    const auto recordings = fbb.CreateVector(g.recordings);
    const auto name = Text(fbb, g.name);
    return CreateGroup(fbb, g.token, name, g.manageusers, g.managerecordings, g.allrecordings, recordings,
                       g.managemaps, g.managedevice, g.manageplugins, g.reboot, g.manageeventactions, g.managemedia,
                       g.managedisplays, ldapgroupname, g.managenodes, g.manageio, g.manageshellydevices,
                       g.managertmpoutputs, g.managenetworkinterfaces, g.manageschedules, g.managesmtpservers);
  });
}

// A message with empty text is still written as a string, so ConvertLogMessages keeps the line.
Offsets<LogMessage> PackLogMessages(const std::vector<LOGMESSAGE>& messages, Builder& fbb) {
  return PackEach<LogMessage>(messages, fbb, [](const LOGMESSAGE& m, Builder& fbb) {
    const auto message = Text(fbb, m.message);
    return CreateLogMessage(fbb, m.time, Stored<uint8_t>(m.severity), message);
  });
}

Offsets<Map> PackMaps(const std::vector<MAP>& maps, Builder& fbb) {
  return PackEach<Map>(maps, fbb, [](const MAP& m, Builder& fbb) {
    const auto imagemd5 = Text(fbb, m.imagemd5);
    const auto location = Text(fbb, m.location);
    const auto name = Text(fbb, m.name);
    return CreateMap(fbb, m.token, name, location, imagemd5, m.value);
  });
}

// The profile's own token is text and needs a child built ahead of the table; the source and
// encoder tokens are passed straight in as scalars.
Offsets<MediaProfile> PackMediaProfiles(const std::vector<MEDIAPROFILE>& profiles, Builder& fbb) {
  return PackEach<MediaProfile>(profiles, fbb, [](const MEDIAPROFILE& p, Builder& fbb) {
    const auto name = Text(fbb, p.name);
    const auto token = Text(fbb, p.token);
    return CreateMediaProfile(fbb, token, name, p.mediavideosourcetoken, p.mediavideoencodertoken);
  });
}

Offsets<MountPoint> PackMountPoints(const std::vector<MOUNTPOINT>& mountpoints, Builder& fbb) {
  return PackEach<MountPoint>(mountpoints, fbb, [](const MOUNTPOINT& m, Builder& fbb) {
    const auto source = Text(fbb, m.source);
    const auto type = Text(fbb, m.type);
    const auto path = Text(fbb, m.path);
    return CreateMountPoint(fbb, m.id, m.parentid, m.majorstdev, m.minorstdev, path, type, source);
  });
}

Offsets<Node> PackNodes(const std::vector<NODE>& nodes, Builder& fbb) {
  return PackEach<Node>(nodes, fbb, [](const NODE& n, Builder& fbb) {
    // PackRecordings writes every recording of the node, with its children, into the same builder.
    // It has to run to its end before CreateNode opens the node's table, because FlatBuffers does
    // not allow one table to be built inside another. The temporary list of offsets lives until
    // CreateVector has copied it.
    const auto recordings = fbb.CreateVector(PackRecordings(n.recordings, fbb));
    const auto statemessage = Text(fbb, n.statemessage);
    const auto password = Text(fbb, n.password);
    const auto address = Text(fbb, n.address);
    return CreateNode(fbb, n.token, address, password, Stored<uint16_t>(n.state), statemessage, recordings);
  });
}

// A token of 0 equals the default and is left out, and ConvertONVIFUsers rejects the whole list
// for it. Records meant to be read back that way need a nonzero token.
Offsets<ONVIFUser> PackONVIFUsers(const std::vector<ONVIFUSER>& users, Builder& fbb) {
  return PackEach<ONVIFUser>(users, fbb, [](const ONVIFUSER& u, Builder& fbb) {
    const auto username = Text(fbb, u.username);
    return CreateONVIFUser(fbb, u.token, username, Stored<int8_t>(u.onvifuserlevel));
  });
}

Offsets<Plugin> PackPlugins(const std::vector<PLUGIN>& plugins, Builder& fbb) {
  return PackEach<Plugin>(plugins, fbb, [](const PLUGIN& p, Builder& fbb) {
    const auto statemessage = Text(fbb, p.statemessage);
    const auto parameters = Text(fbb, p.parameters);
    const auto name = Text(fbb, p.name);
    // The state field is eight bits wide here, while nodes and RTMP outputs store theirs in
    // sixteen; the type given to Stored has to follow the table.
    return CreatePlugin(fbb, p.token, name, p.enabled, parameters, p.priority, Stored<int8_t>(p.state),
                        statemessage);
  });
}

Offsets<RTMPOutput> PackRTMPOutputs(const std::vector<RTMPOUTPUT>& outputs, Builder& fbb) {
  return PackEach<RTMPOutput>(outputs, fbb, [](const RTMPOUTPUT& o, Builder& fbb) {
    const auto statemessage = Text(fbb, o.statemessage);
    const auto rtmpkey = Text(fbb, o.rtmpkey);
    const auto rtmpuri = Text(fbb, o.rtmpuri);
    const auto name = Text(fbb, o.name);
    return CreateRTMPOutput(fbb, o.token, name, o.recordingtoken, rtmpuri, rtmpkey, Stored<uint16_t>(o.state),
                            statemessage);
  });
}

Offsets<Receiver> PackReceivers(const std::vector<RECEIVER>& receivers, Builder& fbb) {
  return PackEach<Receiver>(receivers, fbb, [](const RECEIVER& r, Builder& fbb) {
    // CreateVectorOfStrings writes the strings first and then the vector of their offsets, so this
    // one call adds several objects to the buffer. An empty list gives an empty vector.
    const auto parameters = fbb.CreateVectorOfStrings(r.parameters);
    const auto password = Text(fbb, r.password);
    const auto username = Text(fbb, r.username);
    const auto mediauri = Text(fbb, r.mediauri);
    return CreateReceiver(fbb, r.token, Stored<uint8_t>(r.mode), mediauri, r.autocreated, username, password,
                          parameters, Stored<int8_t>(r.state));
  });
}

Offsets<SMTPServer> PackSMTPServers(const std::vector<SMTPSERVER>& servers, Builder& fbb) {
  return PackEach<SMTPServer>(servers, fbb, [](const SMTPSERVER& s, Builder& fbb) {
    const auto sendername = Text(fbb, s.sendername);
    const auto senderemail = Text(fbb, s.senderemail);
    const auto password = Text(fbb, s.password);
    const auto username = Text(fbb, s.username);
    const auto host = Text(fbb, s.host);
    const auto name = Text(fbb, s.name);
    // The literal 0 stands in the place of a table field that this writer takes from no member of
    // the record. PackSchedules passes one in the same position.
    return CreateSMTPServer(fbb, s.token, 0, name, host, s.port, username, password, senderemail, sendername);
  });
}

Offsets<Schedule> PackSchedules(const std::vector<SCHEDULE>& schedules, Builder& fbb) {
  return PackEach<Schedule>(schedules, fbb, [](const SCHEDULE& s, Builder& fbb) {
    // The table stores the schedule as bytes, so each element is converted to uint8_t in a copy
    // first; the number of elements stays the same.
    const std::vector<uint8_t> bytes(s.schedule.begin(), s.schedule.end());
    const auto schedule = fbb.CreateVector(bytes);
    const auto name = Text(fbb, s.name);
    return CreateSchedule(fbb, s.token, 0, name, schedule, s.state);
  });
}

Offsets<User> PackUsers(const std::vector<USER>& users, Builder& fbb) {
  return PackEach<User>(users, fbb, [](const USER& u, Builder& fbb) {
    const auto telegramids = fbb.CreateVector(u.telegramids);
    const auto username = Text(fbb, u.username);
    return CreateUser(fbb, u.token, username, u.group, telegramids);
  });
}

Offsets<Location> PackLocations(const std::vector<LOCATION>& locations, Builder& fbb) {
  return PackEach<Location>(locations, fbb, [](const LOCATION& l, Builder& fbb) {
    // A null position leaves the field out, so a reader can tell an entry without coordinates from
    // one at latitude 0, longitude 0.
    if (!l.latlong) return CreateLocation(fbb, l.time, nullptr);
    // LatLong is a struct that is copied inline into the table, not a child with an offset. The
    // local only has to live until CreateLocation returns.
    const LatLong position(l.latlong->latitude, l.latlong->longitude);
    return CreateLocation(fbb, l.time, &position);
  });
}

Offsets<GPUStat> PackGPUStats(const std::vector<GPUSTAT>& stats, Builder& fbb) {
  return PackEach<GPUStat>(stats, fbb, [](const GPUSTAT& g, Builder& fbb) {
    const auto text2 = Text(fbb, g.text2);
    const auto text1 = Text(fbb, g.text1);
    // The step through uint32_t prevents sign extension: a 32-bit value5 of -1 is written as
    // 4294967295 and not as 18446744073709551615.
    return CreateGPUStat(fbb, text1, text2, g.value1, g.value2, g.value3, g.value4,
                         static_cast<uint64_t>(static_cast<uint32_t>(g.value5)));
  });
}

Offsets<SubscribeResponseEntry100> PackSubscribeResponseEntries100(const std::vector<VALUESANDTEXTS>& entries,
                                                                   Builder& fbb) {
  return PackEach<SubscribeResponseEntry100>(entries, fbb, [](const VALUESANDTEXTS& e, Builder& fbb) {
    const auto text2 = Text(fbb, e.text2);
    const auto text1 = Text(fbb, e.text1);
    // value4 comes after the two texts, not beside the other values, because the arguments follow
    // the table's order.
    return CreateSubscribeResponseEntry100(fbb, e.value1, e.value2, e.value3, text1, text2, e.value4);
  });
}

Offsets<SubscribeResponseEntry102> PackSubscribeResponseEntries102(const std::vector<BYTEANDVALUES>& entries,
                                                                   Builder& fbb) {
  return PackEach<SubscribeResponseEntry102>(entries, fbb, [](const BYTEANDVALUES& e, Builder& fbb) {
    // With no strings or vectors to build, the table is created directly. The cast keeps eight
    // bits of value1, so 200 is written as -56.
    return CreateSubscribeResponseEntry102(fbb, static_cast<int8_t>(e.value1), e.value2, e.value3);
  });
}

Offsets<SubscribeResponseEntry140> PackSubscribeResponseEntries140(const std::vector<BYTEANDTEXT>& entries,
                                                                   Builder& fbb) {
  return PackEach<SubscribeResponseEntry140>(entries, fbb, [](const BYTEANDTEXT& e, Builder& fbb) {
    const auto text = Text(fbb, e.text);
    return CreateSubscribeResponseEntry140(fbb, e.value, text);
  });
}

// A null offset is how an absent range is expressed: the generated Create functions skip it, and
// the field is then missing from the parent. As a range is a table of its own, call this before
// the parent table is started.
flatbuffers::Offset<Range> PackRange(const boost::optional<MEDIARANGE>& range, Builder& fbb) {
  if (!range) return 0;
  // The casts keep the bits of negative values, so -1 is written as 4294967295.
  return CreateRange(fbb, static_cast<uint32_t>(range->value1), static_cast<uint32_t>(range->value2),
                     static_cast<uint32_t>(range->value3));
}

// Matches a whole name without regard to ASCII case: "video" and "VIDEO" both give Video. Nothing
// is trimmed, so "Video " with a trailing space gives none, as do empty and unknown texts.
boost::optional<TrackType> TrackTypeFromString(const std::string& text) {
  struct Name {
    const char* text;
    TrackType type;
  };
  static constexpr Name kNames[] = {{"Video", TrackType::Video},
                                    {"Audio", TrackType::Audio},
                                    {"Metadata", TrackType::Metadata},
                                    {"ObjectDetector", TrackType::ObjectDetector},
                                    {"CoralDetector", TrackType::CoralDetector}};
  // ASCII only, so that no locale can make another byte match a letter of a name.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (const Name& name : kNames) {
    const std::string_view candidate(name.text);
    // Equal lengths are what make indexing both strings with the same i valid below. They also
    // rule out prefixes, so "Meta" does not match "Metadata".
    if (candidate.size() != text.size()) continue;
    bool same = true;
    // The loop ends at the first difference. "audio" against "Video" has equal length, but A and V
    // differ at index 0, so the next name is tried.
    for (size_t i = 0; same && i < text.size(); ++i) same = upper(text[i]) == upper(candidate[i]);
    if (same) return name.type;
  }
  return boost::none;
}

// Gives one piece more than there are semicolons and keeps the empty ones: "a;;b;" becomes "a",
// "", "b" and "". Empty text gives one empty piece, so the result is never an empty list.
std::vector<std::string> SplitSemicolonList(const std::string& text) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(';', start);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(start, end - start));
    // After a final semicolon, start equals the length of the text. That is still a valid
    // position: find reports no match and the substr after the loop returns an empty piece without
    // throwing.
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace quarvex
