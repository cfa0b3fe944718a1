#pragma once
// Writers of record lists into message tables, one table per record in list order, and two
// small text parsers. Every string and list of a record is written, also when empty; a
// scalar equal to its schema default is left out. The writers neither clear nor finish the
// builder, which must not have a table open; the offsets they return are valid only in it.

#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/enumerations.h"
#include "client/log_message.h"
#include "client/nested_writers.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"

namespace quarvex {
struct Bookmark;
struct Clip;
struct DiskState;
struct File;
struct GPUStat;
struct Group;
struct Location;
struct LogMessage;
struct Map;
struct MediaProfile;
struct MountPoint;
struct Node;
struct ONVIFUser;
struct Plugin;
struct RTMPOutput;
struct Range;
struct Receiver;
struct SMTPServer;
struct Schedule;
struct SubscribeResponseEntry100;
struct SubscribeResponseEntry102;
struct SubscribeResponseEntry140;
struct User;

Offsets<Bookmark> PackBookmarks(const std::vector<BOOKMARK>& bookmarks, flatbuffers::FlatBufferBuilder& fbb);
Offsets<Clip> PackClips(const std::vector<CLIP>& clips, flatbuffers::FlatBufferBuilder& fbb);
Offsets<DiskState> PackDiskStates(const std::vector<DISKSTATE>& diskstates, flatbuffers::FlatBufferBuilder& fbb);
Offsets<File> PackFiles(const std::vector<FILE>& files, flatbuffers::FlatBufferBuilder& fbb);
Offsets<Group> PackGroups(const std::vector<GROUP>& groups, flatbuffers::FlatBufferBuilder& fbb);
Offsets<LogMessage> PackLogMessages(const std::vector<LOGMESSAGE>& messages, flatbuffers::FlatBufferBuilder& fbb);
Offsets<Map> PackMaps(const std::vector<MAP>& maps, flatbuffers::FlatBufferBuilder& fbb);
Offsets<MediaProfile> PackMediaProfiles(const std::vector<MEDIAPROFILE>& profiles, flatbuffers::FlatBufferBuilder& fbb);
Offsets<MountPoint> PackMountPoints(const std::vector<MOUNTPOINT>& mountpoints, flatbuffers::FlatBufferBuilder& fbb);
// A node's recordings go through PackRecordings.
Offsets<Node> PackNodes(const std::vector<NODE>& nodes, flatbuffers::FlatBufferBuilder& fbb);
// Level 1 is the table's default and is left out; level 0 is written.
Offsets<ONVIFUser> PackONVIFUsers(const std::vector<ONVIFUSER>& users, flatbuffers::FlatBufferBuilder& fbb);
Offsets<Plugin> PackPlugins(const std::vector<PLUGIN>& plugins, flatbuffers::FlatBufferBuilder& fbb);
Offsets<RTMPOutput> PackRTMPOutputs(const std::vector<RTMPOUTPUT>& outputs, flatbuffers::FlatBufferBuilder& fbb);
Offsets<Receiver> PackReceivers(const std::vector<RECEIVER>& receivers, flatbuffers::FlatBufferBuilder& fbb);
// The table's node token is never written.
Offsets<SMTPServer> PackSMTPServers(const std::vector<SMTPSERVER>& servers, flatbuffers::FlatBufferBuilder& fbb);
// One byte per schedule entry, 1 for true; the table's node token is never written.
Offsets<Schedule> PackSchedules(const std::vector<SCHEDULE>& schedules, flatbuffers::FlatBufferBuilder& fbb);
Offsets<User> PackUsers(const std::vector<USER>& users, flatbuffers::FlatBufferBuilder& fbb);
// The position only when the record holds one.
Offsets<Location> PackLocations(const std::vector<LOCATION>& locations, flatbuffers::FlatBufferBuilder& fbb);
// value5 is widened to the 64-bit field without sign extension.
Offsets<GPUStat> PackGPUStats(const std::vector<GPUSTAT>& stats, flatbuffers::FlatBufferBuilder& fbb);
Offsets<SubscribeResponseEntry100> PackSubscribeResponseEntries100(const std::vector<VALUESANDTEXTS>& entries,
                                                                   flatbuffers::FlatBufferBuilder& fbb);
Offsets<SubscribeResponseEntry102> PackSubscribeResponseEntries102(const std::vector<BYTEANDVALUES>& entries,
                                                                   flatbuffers::FlatBufferBuilder& fbb);
Offsets<SubscribeResponseEntry140> PackSubscribeResponseEntries140(const std::vector<BYTEANDTEXT>& entries,
                                                                   flatbuffers::FlatBufferBuilder& fbb);

// One Range table, or a null offset for an empty optional.
flatbuffers::Offset<Range> PackRange(const boost::optional<MEDIARANGE>& range, flatbuffers::FlatBufferBuilder& fbb);

// "Video", "Audio", "Metadata", "ObjectDetector" or "CoralDetector" in any ASCII case; no
// trimming. Independent of the current locale: a locale's case rules never change which type
// a text names. Anything else gives an empty optional.
boost::optional<TrackType> TrackTypeFromString(const std::string& text);

// Every ";" ends a piece: "a;;b" gives "a", "", "b"; "" gives one empty piece.
std::vector<std::string> SplitSemicolonList(const std::string& text);

}  // namespace quarvex
