/*
 * Supplies a fixed table of event bodies for the dispatch tests, each row pairing an event number
 * with a finished flatbuffer and the text line that describes the event. EventBodies builds the
 * table on its first call through MakeBodies, which passes a build function per event to Row. Row
 * runs it through Body once with every field present and, for events that have a needed field, a
 * second time with that field left out. The values given to the generated Create functions and the
 * ones written in the line are kept in step by hand, so a change to one side of a row needs the
 * same change on the other. Helpers above MakeBodies hold the parts that several events share.
 */
#include "support/dispatch_client/event_bodies.h"

#include <functional>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/event_actions_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/state_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex::client::testing {

namespace {

using B = flatbuffers::FlatBufferBuilder;
using U64s = std::vector<uint64_t>;
using Strings = std::vector<flatbuffers::Offset<flatbuffers::String>>;

// Builds a body; `full` false leaves out the field (or nested table) the event needs.
using Build = std::function<flatbuffers::uoffset_t(B& b, bool full)>;

// Gives every body a builder of its own, so offsets made for one body never reach another. The
// build functions return a bare offset number because their root tables have different types;
// wrapping it in Offset<void> is enough for Finish, which only needs the position. The bytes are
// copied out because the builder frees its buffer on return.
std::vector<uint8_t> Body(const Build& build, bool full) {
  B b;
  b.Finish(flatbuffers::Offset<void>(build(b, full)));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// A row; `needed` says whether the body has a variant without its needed field.
EventBody Row(uint16_t number, bool needed, const Build& build, std::string line) {
  // The build function runs once or twice, each time on a fresh builder, so it must not keep
  // offsets between calls. When `needed` is false the second body is an empty vector, which means
  // "no such variant" and not a valid buffer; the build function then never sees `full` as false
  // and may ignore it.
  return {number, Body(build, true), needed ? Body(build, false) : std::vector<uint8_t>{}, std::move(line)};
}

// Both bodies stay empty: the event consists of its number alone, and the line holds just the
// event's name.
EventBody Bodiless(uint16_t number, std::string line) { return {number, {}, {}, std::move(line)}; }

// The generated Direct functions turn a null string pointer into a zero offset, and the builder
// skips a field whose offset is zero. The field is therefore absent from the table, which is
// different from an empty string being stored there.
const char* If(bool full, const char* text) { return full ? text : nullptr; }

// Strings have to be finished before the table that refers to them is started, since a flatbuffer
// builder cannot nest them. Callers therefore make the list first and keep it in a local until the
// Create call has copied the offsets. The offsets are valid only in the builder passed here.
Strings Texts(B& b, std::initializer_list<const char*> texts) {
  Strings result;
  for (const char* text : texts) result.push_back(b.CreateString(text));
  return result;
}

// With `full` false the log table is still created and keeps its time and severity; just its text
// is missing. The rows that use it thus cover a nested table that is present but incomplete, not
// one that is absent.
flatbuffers::Offset<quarvex::LogMessage> Line(B& b, bool full) {
  return quarvex::CreateLogMessageDirect(b, 10, 3, If(full, "queue full"));
}
// Has to agree with the values in Line above: time 10, severity 3 and the same text. The leading
// space lets it be appended straight after the last field of an event's own line.
constexpr const char* kLine = " time=10 severity=3 message=\"queue full\"";

// The text for the values set in GroupBody; only the event name differs between the added and the
// changed group. The line does not follow the argument order: ldapgroupname stands right after
// name here, while "cn=admins" is passed after the first ten flags. Check a changed flag against
// the schema's field order, not by counting along this text.
std::string Group(const char* name) {
  return std::string(name) +
         " token=1 name=\"admins\" ldapgroupname=\"cn=admins\" managenodes=true managedisplays=false "
         "manageeventactions=false manageusers=true managerecordings=false managemaps=false managemedia=true "
         "managedevice=true manageplugins=false reboot=true allrecordings=true recordings=[4, 5] manageio=false "
         "manageshellydevices=true managertmpoutputs=false managenetworkinterfaces=true manageschedules=false "
         "managesmtpservers=true";
}

// The added and changed events have separate generated Create functions with the same parameter
// list, so the function is passed in and the values are written once. With `full` false only the
// name is left out. The local list may die on return because the create call copies its elements
// into the builder.
template <typename Create>
flatbuffers::uoffset_t GroupBody(B& b, bool full, Create create) {
  const U64s recordings = {4, 5};
  return create(b, 1, If(full, "admins"), true, false, true, &recordings, false, true, false, true, false, true, false,
                "cn=admins", true, false, true, false, true, false, true)
      .o;
}

// Fits the values in RecordingBody. The node token comes first in the line but is the last
// argument there (9), and the position appears as two separate fields, latitude and longitude. The
// fractions 90.5, 51.5 and -0.25 are exact in binary, so their text needs no rounding.
std::string Recording(const char* name) {
  return std::string(name) +
         " nodetoken=9 token=2 sourceid=\"src\" name=\"Front\" location=\"Gate\" description=\"desc\" address=\"addr\" "
         "content=\"content\" retentiontime=100 adaptivestreaming=true relativelocation=false orientation=90.5 "
         "latitude=51.5 longitude=-0.25 activejob=7 type=1";
}

// Takes no `full` flag, as neither recording event has a variant without a field. The job and the
// position are flatbuffer structs passed by address; the create call stores them inline in the
// table, so the locals need to live only until it returns.
template <typename Create>
flatbuffers::uoffset_t RecordingBody(B& b, Create create) {
  const quarvex::OptionalUInt64 job(7);
  const quarvex::LatLong position(51.5, -0.25);
  return create(b, 2, "src", "Front", "Gate", "desc", "addr", "content", 100, &job, true, false, 90.5, &position, 1, 9)
      .o;
}

// Fits the values in TrackBody. The totals are a parameter because the two track events differ in
// exactly that part of the line, depending on whether the body carries the snapshot list.
std::string Track(const char* name, const char* totals) {
  return std::string(name) +
         " nodetoken=9 recordingtoken=2 id=3 token=\"video\" tracktype=1 description=\"main\" fixedfiles=true "
         "digitalsigning=false encrypt=true flushfrequency=60 recordonevent=true preeventtimerecordonevent=5 "
         "posteventtimerecordonevent=6 files=[7, 8] codecindices=[{...}] totaltrackdata=" +
         totals;
}

// Both totals forms come from here. The scalars 13 and 14 are always passed, while the list
// holding (11, 12) is passed only when `snapshots` is true. The lines that go with them show the
// rule: with the list present the totals read [(11, 12)] and the scalars do not appear; without it
// they read [(13, 14)], a single entry made from the scalars.
template <typename Create>
flatbuffers::uoffset_t TrackBody(B& b, bool snapshots, Create create) {
  const U64s files = {7, 8};
  // The codec table must be complete before the track table is started, so it is made here and
  // handed over as an offset. In the line it shows only as {...}, so its four values are not
  // visible there.
  const std::vector<flatbuffers::Offset<quarvex::CodecIndex>> codecs = {
      quarvex::CreateCodecIndexDirect(b, 1, 2, "sps", 5)};
  // Snapshots are structs, not tables: they are held by value in the vector and copied into the
  // buffer, with no offsets involved.
  const std::vector<quarvex::DataSnapshot> totals = {quarvex::DataSnapshot(11, 12)};
  return create(b, 2, 3, "video", 1, "main", true, false, true, 60, &files, &codecs, 13, 14,
                snapshots ? &totals : nullptr, true, 5, 6, 9)
      .o;
}

// Builds every row immediately, in ascending event number with gaps. A row's build function
// captures nothing from here except the small helper closures, which are copied in. To add an
// event, decide first whether it has a needed field: pass true and make the function honour
// `full`, or pass false and leave the parameter unnamed.
std::vector<EventBody> MakeBodies() {
  std::vector<EventBody> rows;
  const auto add = [&rows](EventBody row) { rows.push_back(std::move(row)); };

  // The clip is a nested table inside the event. Without it a zero offset is passed, so the outer
  // table exists but its only field is missing. The line lists the clip's fields directly, without
  // a nested {...}.
  add(Row(117, true, [](B& b, bool full) {
    const U64s tokens = {2, 3};
    return quarvex::CreateClipAdded(b, full ? quarvex::CreateClipDirect(b, 1, "clip", &tokens, 4, 5, 6, 7, "md5") : 0).o;
  }, "ClipAdded token=1 name=\"clip\" recordingtokens=[2, 3] starttime=4 endtime=5 expirytime=6 size=7 md5=\"md5\""));
  add(Row(118, false, [](B& b, bool) { return quarvex::CreateClipRemoved(b, 9).o; }, "ClipRemoved token=9"));
  // The scopes are the needed field here; the addresses stay in both variants. A null vector
  // pointer leaves the field out, unlike a pointer to an empty vector, which stores a list of
  // length zero. The IPv6 address keeps its brackets as plain text.
  add(Row(8001, true, [](B& b, bool full) {
    const Strings addresses = Texts(b, {"10.0.0.1", "[fe80::1]"});
    const Strings scopes = Texts(b, {"onvif://www.onvif.org/name/Cam"});
    return quarvex::CreateDiscoveryHelloDirect(b, &addresses, full ? &scopes : nullptr).o;
  }, "DiscoveryHello addresses=[\"10.0.0.1\", \"[fe80::1]\"] scopes=[\"onvif://www.onvif.org/name/Cam\"]"));
  // The root is the File table itself rather than a wrapper around it, so the fields sit one level
  // higher than in events such as ClipAdded.
  add(Row(8002, false, [](B& b, bool) {
    return quarvex::CreateFileDirect(b, 1, "/data/f", "/data", 3, 4, true, 2, 1).o;
  }, "FileAdded token=1 path=\"/data/f\" mountpoint=\"/data\" numchunks=3 chunksize=4 automount=true state=2 "
     "monitorstate=1"));
  add(Row(8003, false, [](B& b, bool) { return quarvex::CreateFileRemoved(b, 5).o; }, "FileRemoved token=5"));
  add(Row(8004, false, [](B& b, bool) { return quarvex::CreateFileMonitorStateChanged(b, 5, 1).o; },
          "FileMonitorStateChanged token=5 monitorstate=1"));
  add(Row(8005, false, [](B& b, bool) { return quarvex::CreateFileStateChanged(b, 5, 3).o; },
          "FileStateChanged token=5 state=3"));
  // The goodbye has no fields, hence no buffer to build.
  add(Bodiless(8006, "Goodbye"));
  // The generic lambda forwards the whole argument pack to the generated function, which lets
  // GroupBody call either of the two without knowing which. The missing field in the second
  // variant is the group's name.
  add(Row(8007, true, [](B& b, bool full) {
    return GroupBody(b, full, [](B& builder, auto... a) { return quarvex::CreateGroupAddedDirect(builder, a...); });
  }, Group("GroupAdded")));
  add(Row(8008, true, [](B& b, bool full) {
    return GroupBody(b, full, [](B& builder, auto... a) { return quarvex::CreateGroupChangedDirect(builder, a...); });
  }, Group("GroupChanged")));
  add(Row(8009, false, [](B& b, bool) { return quarvex::CreateGroupRemoved(b, 2).o; }, "GroupRemoved token=2"));
  // The disk and GPU tables are created before the outer table, as nested tables must be. The line
  // shows each as {...}, so it tells that there is one element in each list but not which values
  // it has; the remaining numbers appear in full.
  add(Row(8011, false, [](B& b, bool) {
    const std::vector<flatbuffers::Offset<quarvex::DiskStat>> disks = {
        quarvex::CreateDiskStatDirect(b, "sda", 40.5, 1.5, 2.5, "disk-1", 1)};
    const std::vector<flatbuffers::Offset<quarvex::GPUStat>> gpus = {
        quarvex::CreateGPUStatDirect(b, "gpu-1", "GPU", 10, 20, 30, 40, 50)};
    return quarvex::CreateHardwareStatsDirect(b, 7, &disks, 0.5, 8, 9, &gpus).o;
  }, "HardwareStats time=7 diskstats=[{...}] cpuusage=0.5 totalmemory=8 availablememory=9 gpustats=[{...}]"));
  // The username is needed when a user is added. The changed event below carries one too but has
  // no variant without it, and it uses level 0, so a zero level has to show up in the line and not
  // be dropped.
  add(Row(8016, true, [](B& b, bool full) { return quarvex::CreateONVIFUserAddedDirect(b, 1, If(full, "cam"), 2).o; },
          "ONVIFUserAdded token=1 username=\"cam\" onvifuserlevel=2"));
  add(Row(8017, false, [](B& b, bool) { return quarvex::CreateONVIFUserChangedDirect(b, 1, "cam", 0).o; },
          "ONVIFUserChanged token=1 username=\"cam\" onvifuserlevel=0"));
  add(Row(8018, false, [](B& b, bool) { return quarvex::CreateONVIFUserRemoved(b, 1).o; },
          "ONVIFUserRemoved token=1"));
  // The receiver table is itself the root, and the media URI is the field left out. The parameters
  // list is made in both variants, so only the URI tells the two bodies apart.
  add(Row(8019, true, [](B& b, bool full) {
    const Strings parameters = Texts(b, {"a=1", "b=2"});
    return quarvex::CreateReceiverDirect(b, 1, 2, If(full, "rtsp://cam/1"), true, "user", "pw", &parameters, 3).o;
  }, "ReceiverAdded token=1 mode=2 mediauri=\"rtsp://cam/1\" autocreated=true username=\"user\" password=\"pw\" "
     "parameters=[\"a=1\", \"b=2\"] state=3"));
  add(Row(8020, false, [](B& b, bool) { return quarvex::CreateReceiverRemoved(b, 4).o; }, "ReceiverRemoved token=4"));
  // Has the same fields as the added receiver except the state, which this event neither takes nor
  // shows.
  add(Row(8021, false, [](B& b, bool) {
    const Strings parameters = Texts(b, {"a=1"});
    return quarvex::CreateReceiverChangedDirect(b, 1, 2, "rtsp://cam/1", true, "user", "pw", &parameters).o;
  }, "ReceiverChanged token=1 mode=2 mediauri=\"rtsp://cam/1\" autocreated=true username=\"user\" password=\"pw\" "
     "parameters=[\"a=1\"]"));
  // The active job is an optional wrapped in a struct and passed by address; a null pointer would
  // mean no job at all. Here it is present, so the line shows the bare value 5.
  add(Row(8022, false, [](B& b, bool) {
    const quarvex::OptionalUInt64 job(5);
    return quarvex::CreateRecordingActiveJobChanged(b, 1, &job).o;
  }, "RecordingActiveJobChanged token=1 activejob=5"));
  // Shares its values with the changed recording below through RecordingBody; the two rows differ
  // in the generated function and the name at the start of the line.
  add(Row(8023, false, [](B& b, bool) {
    return RecordingBody(b, [](B& builder, auto... a) { return quarvex::CreateRecordingAddedDirect(builder, a...); });
  }, Recording("RecordingAdded")));
  add(Row(8024, false, [](B& b, bool) {
    return RecordingBody(b, [](B& builder, auto... a) { return quarvex::CreateRecordingChangedDirect(builder, a...); });
  }, Recording("RecordingChanged")));
  // The last argument is the job's state. The changed job below takes the same values without it,
  // and its line ends at the priority.
  add(Row(8025, false, [](B& b, bool) { return quarvex::CreateRecordingJobAddedDirect(b, 1, 2, "job", true, 3, 1).o; },
          "RecordingJobAdded recordingtoken=1 token=2 name=\"job\" enabled=true priority=3 state=1"));
  add(Row(8026, false, [](B& b, bool) { return quarvex::CreateRecordingJobChangedDirect(b, 1, 2, "job", true, 3).o; },
          "RecordingJobChanged recordingtoken=1 token=2 name=\"job\" enabled=true priority=3"));
  add(Row(8027, false, [](B& b, bool) { return quarvex::CreateRecordingJobRemoved(b, 1, 2).o; },
          "RecordingJobRemoved recordingtoken=1 token=2"));
  add(Row(8028, false, [](B& b, bool) { return quarvex::CreateRecordingJobSourceAdded(b, 1, 2, 3, 4).o; },
          "RecordingJobSourceAdded recordingtoken=1 recordingjobtoken=2 token=3 receivertoken=4"));
  add(Row(8029, false, [](B& b, bool) { return quarvex::CreateRecordingJobSourceRemoved(b, 1, 2, 3).o; },
          "RecordingJobSourceRemoved recordingtoken=1 recordingjobtoken=2 token=3"));
  // The arguments are the recording's token and then the node's, the reverse of the line: 2 and 9
  // become nodetoken=9 token=2.
  add(Row(8030, false, [](B& b, bool) { return quarvex::CreateRecordingRemoved(b, 2, 9).o; },
          "RecordingRemoved nodetoken=9 token=2"));
  // The two tokens are set in both variants, and the nested log line loses only its text. The
  // std::string around the literal is required: kLine is a character pointer, and two of those
  // cannot be added.
  add(Row(8031, true, [](B& b, bool full) { return quarvex::CreateRecordingJobLogMessage(b, 1, 2, Line(b, full)).o; },
          std::string("RecordingJobLogMessage recordingtoken=1 token=2") + kLine));
  // The line names these four ids without the word token (recording=1, recordingjob=2 and so on),
  // while the neighbouring track events write recordingtoken=1. The field names have to be kept as
  // they are for each event.
  add(Row(8032, false, [](B& b, bool) {
    const Strings active = Texts(b, {"p"});
    return quarvex::CreateRecordingJobSourceTrackActiveParametersChangedDirect(b, 1, 2, 3, 4, &active).o;
  }, "RecordingJobSourceTrackActiveParametersChanged recording=1 recordingjob=2 recordingjobsource=3 "
     "recordingjobsourcetrack=4 activeparameters=[\"p\"]"));
  // Two string lists with different contents, "a" for the parameters and "b" for the active ones,
  // so that a mix-up of the two would show in the line.
  add(Row(8033, false, [](B& b, bool) {
    const Strings parameters = Texts(b, {"a"});
    const Strings active = Texts(b, {"b"});
    return quarvex::CreateRecordingJobSourceTrackAddedDirect(b, 1, 2, 3, 4, 5, &parameters, 2, "err", &active).o;
  }, "RecordingJobSourceTrackAdded recordingtoken=1 recordingjobtoken=2 recordingjobsourcetoken=3 token=4 "
     "recordingtrackid=5 parameters=[\"a\"] state=2 error=\"err\" activeparameters=[\"b\"]"));
  // Four tokens lead to the track, and the shared log line follows them; as in the other log
  // events, the second variant lacks only the message text.
  add(Row(8034, true, [](B& b, bool full) {
    return quarvex::CreateRecordingJobSourceTrackLogMessage(b, 1, 2, 3, 4, Line(b, full)).o;
  }, std::string("RecordingJobSourceTrackLogMessage recordingtoken=1 recordingjobtoken=2 recordingjobsourcetoken=3 "
                 "token=4") + kLine));
  add(Row(8035, false, [](B& b, bool) { return quarvex::CreateRecordingJobSourceTrackRemoved(b, 1, 2, 3, 4).o; },
          "RecordingJobSourceTrackRemoved recordingtoken=1 recordingjobtoken=2 recordingjobsourcetoken=3 token=4"));
  add(Row(8036, false, [](B& b, bool) {
    return quarvex::CreateRecordingJobSourceTrackStateChangedDirect(b, 1, 2, 3, 4, 5, 2, "err").o;
  }, "RecordingJobSourceTrackStateChanged recording=1 recordingjob=2 recordingjobsource=3 recordingjobsourcetrack=4 "
     "time=5 state=2 error=\"err\""));
  add(Row(8037, true, [](B& b, bool full) { return quarvex::CreateRecordingLogMessage(b, 1, Line(b, full)).o; },
          std::string("RecordingLogMessage token=1") + kLine));
  add(Row(8038, true, [](B& b, bool full) { return quarvex::CreateRecordingTrackLogMessage(b, 1, 2, Line(b, full)).o; },
          std::string("RecordingTrackLogMessage recordingtoken=1 id=2") + kLine));
  // Here the log table is the root of the body, not nested in an event table, so Line is not used.
  // The time is larger than 32 bits can hold (4294967295), which means a value cut to 32 bits
  // would give a different line.
  add(Row(8039, true, [](B& b, bool full) {
    return quarvex::CreateLogMessageDirect(b, 1700000000123, 2, If(full, "started")).o;
  }, "ServerLogMessage time=1700000000123 severity=2 message=\"started\""));
  // Passes the snapshot list, so the line has the totals (11, 12).
  add(Row(8040, false, [](B& b, bool) {
    return TrackBody(b, true, [](B& builder, auto... a) { return quarvex::CreateTrackAddedDirect(builder, a...); });
  }, Track("TrackAdded", "[(11, 12)]")));
  // Passes no snapshot list, so the totals come from the two scalars and read (13, 14).
  add(Row(8041, false, [](B& b, bool) {
    return TrackBody(b, false, [](B& builder, auto... a) { return quarvex::CreateTrackChangedDirect(builder, a...); });
  }, Track("TrackChanged", "[(13, 14)]")));
  // A start of 0 reads as "none" in the line, whereas the end of 5 is shown as a number: zero
  // stands for an open bound here, not for a time.
  add(Row(8042, false, [](B& b, bool) { return quarvex::CreateTrackDeleteData(b, 1, 2, 0, 5).o; },
          "TrackDeleteData recording=1 trackid=2 start=none end=5"));
  // The node token is the last argument (9) and the first field of the line; 2 and 3 are the
  // recording's token and the track id.
  add(Row(8043, false, [](B& b, bool) { return quarvex::CreateTrackRemoved(b, 2, 3, 9).o; },
          "TrackRemoved nodetoken=9 recordingtoken=2 id=3"));
  // Index is a struct, so the two entries are stored by value. Each appears as {...}: the line
  // shows how many there are, not their numbers. The second variant has no list at all.
  add(Row(8044, true, [](B& b, bool full) {
    const std::vector<quarvex::Index> indices = {quarvex::Index(1, 2), quarvex::Index(3, 4)};
    return quarvex::CreateTrackSetDataDirect(b, 1, 2, full ? &indices : nullptr).o;
  }, "TrackSetData recording=1 trackid=2 indices=[{...}, {...}]"));
  // A negative id is included because the ids are signed 64-bit values; read as unsigned, -5 would
  // turn into a huge number. The argument between the username and the group is passed in the body
  // but has no field in the line.
  add(Row(8045, true, [](B& b, bool full) {
    const std::vector<int64_t> ids = {-5, 6};
    return quarvex::CreateUserAddedDirect(b, 1, If(full, "ann"), "secret", 4, &ids).o;
  }, "UserAdded token=1 username=\"ann\" group=4 telegramids=[-5, 6]"));
  // A change is identified by the token alone: this event takes no username, and its line has
  // none.
  add(Row(8046, false, [](B& b, bool) {
    const std::vector<int64_t> ids = {7};
    return quarvex::CreateUserChangedDirect(b, 1, 4, &ids).o;
  }, "UserChanged token=1 group=4 telegramids=[7]"));
  add(Row(8047, false, [](B& b, bool) { return quarvex::CreateUserRemoved(b, 1).o; }, "UserRemoved token=1"));
  add(Row(8048, false, [](B& b, bool) { return quarvex::CreateMapAddedDirect(b, 1, "Site", "Floor 1", "abc").o; },
          "MapAdded token=1 name=\"Site\" location=\"Floor 1\" imagemd5=\"abc\""));
  add(Row(8049, false, [](B& b, bool) { return quarvex::CreateMapChangedDirect(b, 1, "Site", "Floor 1", "abc").o; },
          "MapChanged token=1 name=\"Site\" location=\"Floor 1\" imagemd5=\"abc\""));
  add(Row(8050, false, [](B& b, bool) { return quarvex::CreateMapRemoved(b, 1).o; }, "MapRemoved token=1"));
  // Mount points have the same seven fields whether added or removed, so the removal describes the
  // whole mount point and not just its id.
  add(Row(8051, false, [](B& b, bool) {
    return quarvex::CreateMountPointAddedDirect(b, 1, 2, 3, 4, "/mnt", "ext4", "/dev/sdb1").o;
  }, "MountPointAdded id=1 parentid=2 majorstdev=3 minorstdev=4 path=\"/mnt\" type=\"ext4\" source=\"/dev/sdb1\""));
  add(Row(8052, false, [](B& b, bool) {
    return quarvex::CreateMountPointRemovedDirect(b, 1, 2, 3, 4, "/mnt", "ext4", "/dev/sdb1").o;
  }, "MountPointRemoved id=1 parentid=2 majorstdev=3 minorstdev=4 path=\"/mnt\" type=\"ext4\" source=\"/dev/sdb1\""));
  add(Row(8056, false, [](B& b, bool) { return quarvex::CreateNameChangedDirect(b, "Server").o; },
          "NameChanged name=\"Server\""));
  // The position is a struct passed by address and is shown as {...}, unlike a recording's
  // position, which its line splits into latitude and longitude.
  add(Row(8057, false, [](B& b, bool) {
    const quarvex::LatLong position(1.5, 2.5);
    return quarvex::CreateLocationChanged(b, 5, &position).o;
  }, "LocationChanged time=5 latlong={...}"));
  add(Row(8058, false, [](B& b, bool) { return quarvex::CreateFindMotionEnd(b, 1, 2).o; },
          "FindMotionEnd token=1 ret=2"));
  add(Row(8059, false, [](B& b, bool) { return quarvex::CreateFindMotionResult(b, 1, 2, 3).o; },
          "FindMotionResult token=1 start=2 end=3"));
  add(Row(8060, false, [](B& b, bool) { return quarvex::CreateFindMotionProgress(b, 1, 0.5f).o; },
          "FindMotionProgress token=1 progress=0.5"));
  add(Row(8061, false, [](B& b, bool) { return quarvex::CreateFindObjectEnd(b, 1, 2).o; },
          "FindObjectEnd token=1 ret=2"));
  // Four distinct fractions in the largest box let a swapped coordinate show. They are exact in
  // binary, and the whole number 1.0 appears as 1, without a decimal point.
  add(Row(8062, false, [](B& b, bool) {
    return quarvex::CreateFindObjectResult(b, 1, 2, 3, 4, 5, 6, 0.25f, 0.5f, 0.75f, 1.0f).o;
  }, "FindObjectResult token=1 start=2 end=3 objectclass=4 id=5 largesttime=6 largestx=0.25 largesty=0.5 "
     "largestwidth=0.75 largestheight=1"));
  add(Row(8063, false, [](B& b, bool) { return quarvex::CreateFindObjectProgress(b, 1, 0.25f).o; },
          "FindObjectProgress token=1 progress=0.25"));
  add(Row(8064, false, [](B& b, bool) { return quarvex::CreateRecordingTrackCodecAddedDirect(b, 1, 2, 3, 4, "sps", 5).o; },
          "RecordingTrackCodecAdded recordingtoken=1 recordingtrackid=2 id=3 codec=4 parameters=\"sps\" timestamp=5"));
  // The body takes the same six values as the added codec, but the line stops at the id: codec,
  // parameters and timestamp are sent and do not appear.
  add(Row(8065, false, [](B& b, bool) {
    return quarvex::CreateRecordingTrackCodecRemovedDirect(b, 1, 2, 3, 4, "sps", 5).o;
  }, "RecordingTrackCodecRemoved recordingtoken=1 recordingtrackid=2 id=3"));
  // Three levels are built from the inside out: the track statistics, the recording that lists
  // them, then the root. The generated name has a plural, Recordings, which the event name at the
  // start of the line does not have; only the inner field name keeps it.
  add(Row(8067, false, [](B& b, bool) {
    const std::vector<flatbuffers::Offset<quarvex::RecordingTrackStatistics>> tracks = {
        quarvex::CreateRecordingTrackStatistics(b, 2, 3)};
    const std::vector<flatbuffers::Offset<quarvex::RecordingStatistics>> recordings = {
        quarvex::CreateRecordingStatisticsDirect(b, 1, &tracks)};
    return quarvex::CreateRecordingsStatisticsDirect(b, 5, &recordings).o;
  }, "RecordingStatistics time=5 recordingsstatistics=[{...}]"));
  // A layout appears as {...}, so the line proves its presence but not its token or name. The
  // second variant passes a zero offset, which leaves the whole layout out.
  add(Row(8068, true, [](B& b, bool full) {
    return quarvex::CreateLayoutAdded(b, full ? quarvex::CreateLayoutDirect(b, 1, "Wall") : 0).o;
  }, "LayoutAdded layout={...}"));
  add(Row(8069, true, [](B& b, bool full) {
    return quarvex::CreateLayoutChanged(b, full ? quarvex::CreateLayoutDirect(b, 1, "Wall") : 0).o;
  }, "LayoutChanged layout={...}"));
  add(Row(8070, false, [](B& b, bool) { return quarvex::CreateLayoutNameChangedDirect(b, 1, "Wall").o; },
          "LayoutNameChanged token=1 name=\"Wall\""));
  add(Row(8071, false, [](B& b, bool) { return quarvex::CreateLayoutRemoved(b, 1).o; }, "LayoutRemoved token=1"));
  // Covers three kinds of list: filled ones, an empty one and an absent one. The displays list is
  // present with length zero and the last list is passed as null, so it is not stored; both read
  // as [] in the line. An absent order list is thus the same as an empty one.
  add(Row(8072, false, [](B& b, bool) {
    const std::vector<flatbuffers::Offset<quarvex::GuiOrder>> recordings = {quarvex::CreateGuiOrder(b, 1, 2),
                                                                           quarvex::CreateGuiOrder(b, 3, 4)};
    const std::vector<flatbuffers::Offset<quarvex::GuiOrder>> maps = {quarvex::CreateGuiOrder(b, 5, 6)};
    const std::vector<flatbuffers::Offset<quarvex::GuiOrder>> displays;
    return quarvex::CreateGuiOrderChangedDirect(b, &recordings, &maps, &displays, nullptr).o;
  }, "GuiOrderChanged recordingsorder=[(1, 2), (3, 4)] mapsorder=[(5, 6)] displaysorder=[] shellydevicesorder=[]"));
  add(Row(8073, false, [](B& b, bool) { return quarvex::CreateGPSDeviceChangedDirect(b, "/dev/ttyUSB0").o; },
          "GPSDeviceChanged gpsdevice=\"/dev/ttyUSB0\""));
  add(Row(8074, false, [](B& b, bool) { return quarvex::CreateGPSDeviceStateChangedDirect(b, 5, 2, "fix").o; },
          "GPSDeviceStateChanged time=5 state=2 message=\"fix\""));
  add(Row(8075, false, [](B& b, bool) { return quarvex::CreateLocationRetentionTimeChanged(b, 86400).o; },
          "LocationRetentionTimeChanged locationretentiontime=86400"));
  add(Row(8076, false, [](B& b, bool) {
    const Strings uris = Texts(b, {"https://a/", "https://b/"});
    return quarvex::CreateOpenStreetMapBaseUrisChangedDirect(b, &uris).o;
  }, "OpenStreetMapBaseUrisChanged openstreetmapbaseuris=[\"https://a/\", \"https://b/\"]"));
  // The track id is the last argument (6) but stands third in the line, before the time (3). The
  // object is a nested table whose fields the line lists directly, its id and class as objectid=4
  // and objectclass=5. Without it, the ids and the time remain in the body.
  add(Row(8077, true, [](B& b, bool full) {
    return quarvex::CreateObjectTrackAdded(
               b, 1, 2, 3, full ? quarvex::CreateObject(b, 4, 5, 0.5f, 0.25f, 0.125f, 0.75f, 1.5f) : 0, 6)
        .o;
  }, "ObjectTrackAdded token=1 objecttrackid=2 trackid=6 time=3 objectid=4 objectclass=5 x=0.5 y=0.25 width=0.125 "
     "height=0.75 score=1.5"));
  add(Row(8078, true, [](B& b, bool full) {
    return quarvex::CreateObjectTrackUpdated(
               b, 1, 2, 3, full ? quarvex::CreateObject(b, 4, 5, 0.5f, 0.25f, 0.125f, 0.75f, 1.5f) : 0, 6)
        .o;
  }, "ObjectTrackUpdated token=1 objecttrackid=2 trackid=6 time=3 objectid=4 objectclass=5 x=0.5 y=0.25 "
     "width=0.125 height=0.75 score=1.5"));
  // Seven different numbers in argument order 1 to 7 make any swap visible. The line reorders
  // them: the start time 3, end time 4 and class 5 come last, after trackid=6 and time=7.
  add(Row(8079, false, [](B& b, bool) { return quarvex::CreateObjectTrackRemoved(b, 1, 2, 3, 4, 5, 6, 7).o; },
          "ObjectTrackRemoved token=1 objecttrackid=2 trackid=6 time=7 starttime=3 endtime=4 objectclass=5"));
  add(Row(8080, false, [](B& b, bool) { return quarvex::CreatePluginAddedDirect(b, 1, "plug", true, "p=1", 2, 1, "ok").o; },
          "PluginAdded token=1 name=\"plug\" enabled=true parameters=\"p=1\" priority=2 state=1 statemessage=\"ok\""));
  // Has no name argument, so the values after the token move up by one place compared with the
  // added plugin.
  add(Row(8081, false, [](B& b, bool) { return quarvex::CreatePluginChangedDirect(b, 1, true, "p=1", 2, 1, "ok").o; },
          "PluginChanged token=1 enabled=true parameters=\"p=1\" priority=2 state=1 statemessage=\"ok\""));
  add(Row(8082, true, [](B& b, bool full) { return quarvex::CreatePluginLogMessage(b, 1, Line(b, full)).o; },
          std::string("PluginLogMessage plugintoken=1") + kLine));
  add(Row(8083, false, [](B& b, bool) { return quarvex::CreatePluginRemoved(b, 1).o; }, "PluginRemoved token=1"));
  add(Row(8084, false, [](B& b, bool) { return quarvex::CreatePluginStateChangedDirect(b, 1, 2, "busy").o; },
          "PluginStateChanged token=1 state=2 statemessage=\"busy\""));
  // The three disk events do not need the same field: an added disk must have its device, while a
  // changed or removed one must have its id. Each second variant drops just that string.
  add(Row(8087, true, [](B& b, bool full) { return quarvex::CreateDiskStateAddedDirect(b, "id", If(full, "sda"), 2).o; },
          "DiskStateAdded id=\"id\" device=\"sda\" smartstatus=2"));
  add(Row(8088, true, [](B& b, bool full) { return quarvex::CreateDiskStateChangedDirect(b, If(full, "id"), "sda", 2).o; },
          "DiskStateChanged id=\"id\" device=\"sda\" smartstatus=2"));
  add(Row(8089, true, [](B& b, bool full) { return quarvex::CreateDiskStateRemovedDirect(b, If(full, "id")).o; },
          "DiskStateRemoved id=\"id\""));
  // Shared by the added and changed event. It is called with the builder of the body being made
  // and builds the action afresh every time, since an offset from one builder means nothing in
  // another.
  const auto action = [](B& b) {
    // The two null arguments leave those fields of the input out, so the input has only its first
    // value and the text "on motion". The line shows the whole input as {...}.
    const std::vector<flatbuffers::Offset<quarvex::EventActionInput>> inputs = {
        quarvex::CreateEventActionInputDirect(b, 2, nullptr, nullptr, "on motion")};
    const std::vector<flatbuffers::Offset<quarvex::EventActionOutput>> outputs = {
        quarvex::CreateEventActionOutputDirect(b, 3, "mail")};
    return quarvex::CreateEventActionDirect(b, 1, "rule", &inputs, &outputs, false);
  };
  // The helper is captured by copy, so the stored build function does not depend on a local
  // variable. Without `full` the action is never built, and the event table is left with no
  // fields.
  add(Row(8090, true, [action](B& b, bool full) { return quarvex::CreateEventActionAdded(b, full ? action(b) : 0).o; },
          "EventActionAdded token=1 name=\"rule\" eventactioninputs=[{...}] eventactionoutputs=[{...}] enabled=false"));
  add(Row(8091, true, [action](B& b, bool full) { return quarvex::CreateEventActionChanged(b, full ? action(b) : 0).o; },
          "EventActionChanged token=1 name=\"rule\" eventactioninputs=[{...}] eventactionoutputs=[{...}] "
          "enabled=false"));
  add(Row(8092, false, [](B& b, bool) { return quarvex::CreateEventActionRemoved(b, 1).o; },
          "EventActionRemoved eventactiontoken=1"));
  // Returns a zero offset when `full` is false, so the caller needs no condition of its own and
  // the device field is simply skipped. All three device events use it, including the removal,
  // which sends the complete device and not only its key.
  const auto device = [](B& b, bool full) {
    return full ? quarvex::CreateUserDeviceDirect(b, 1, "android", "pixel", 5) : 0;
  };
  add(Row(8093, true, [device](B& b, bool full) { return quarvex::CreateUserDeviceAdded(b, device(b, full)).o; },
          "UserDeviceAdded usertoken=1 platform=\"android\" device=\"pixel\" lastseen=5"));
  add(Row(8094, true, [device](B& b, bool full) { return quarvex::CreateUserDeviceChanged(b, device(b, full)).o; },
          "UserDeviceChanged usertoken=1 platform=\"android\" device=\"pixel\" lastseen=5"));
  add(Row(8095, true, [device](B& b, bool full) { return quarvex::CreateUserDeviceRemoved(b, device(b, full)).o; },
          "UserDeviceRemoved usertoken=1 platform=\"android\" device=\"pixel\" lastseen=5"));
  // The connection details are one nested table that is either there as a whole or missing as a
  // whole; the line spreads its fields out.
  add(Row(8096, true, [](B& b, bool full) {
    return quarvex::CreateMQTTChanged(b, full ? quarvex::CreateMQTTDetailsDirect(b, "broker", 1884, "u", "p", 1, "up") : 0)
        .o;
  }, "MQTTChanged hostname=\"broker\" port=1884 username=\"u\" password=\"p\" state=1 statemessage=\"up\""));
  // The first value, 5, does not appear in the line, which begins with the state. The GPS state
  // event above has the same argument shape but does show its first value as the time.
  add(Row(8097, false, [](B& b, bool) { return quarvex::CreateMQTTStateChangedDirect(b, 5, 2, "down").o; },
          "MQTTStateChanged state=2 statemessage=\"down\""));
  // Profile tokens are strings, not numbers. Adding a profile needs its name, while removing one,
  // two rows below, needs the token, the only field it has.
  add(Row(8098, true, [](B& b, bool full) { return quarvex::CreateMediaProfileAddedDirect(b, "prof", If(full, "Main"), 1, 2).o; },
          "MediaProfileAdded token=\"prof\" name=\"Main\" mediavideosourcetoken=1 mediavideoencodertoken=2"));
  add(Row(8099, false, [](B& b, bool) { return quarvex::CreateMediaProfileNameChangedDirect(b, "prof", "Main").o; },
          "MediaProfileNameChanged token=\"prof\" name=\"Main\""));
  add(Row(8100, true, [](B& b, bool full) { return quarvex::CreateMediaProfileRemovedDirect(b, If(full, "prof")).o; },
          "MediaProfileRemoved token=\"prof\""));
  // Both codec configurations are in both variants; only the encoding name is dropped. They are
  // built as arguments, which C++ evaluates before the call, so they are finished before the
  // encoder table starts. Their order among themselves does not matter.
  add(Row(8101, true, [](B& b, bool full) {
    return quarvex::CreateMediaVideoEncoderChangedDirect(b, 1, If(full, "H264"), 1920, 1080, 25, 4000,
                                                         quarvex::CreateH264Configuration(b, 1, 2, 3, 50),
                                                         quarvex::CreateMJPGConfiguration(b, 80))
        .o;
  }, "MediaVideoEncoderChanged token=1 encodingname=\"H264\" width=1920 height=1080 framerate=25 bitrate=4000 "
     "h264configuration={...} mjpgconfiguration={...}"));
  // The needed field is the address here but the name in the changed display below. The trailing 5
  // goes into the body and has no counterpart in the line.
  add(Row(8105, true, [](B& b, bool full) {
    return quarvex::CreateDisplayAddedDirect(b, 1, "Wall", "Hall", If(full, "10.0.0.9"), 5).o;
  }, "DisplayAdded token=1 name=\"Wall\" location=\"Hall\" address=\"10.0.0.9\""));
  add(Row(8106, true, [](B& b, bool full) {
    return quarvex::CreateDisplayChangedDirect(b, 1, If(full, "Wall"), "Hall", "10.0.0.9").o;
  }, "DisplayChanged token=1 name=\"Wall\" location=\"Hall\" address=\"10.0.0.9\""));
  add(Row(8107, false, [](B& b, bool) { return quarvex::CreateDisplayRemoved(b, 1).o; }, "DisplayRemoved token=1"));
  add(Row(8108, false, [](B& b, bool) {
    return quarvex::CreateDisplayLayoutPaneStateChangedDirect(b, 1, 2, 3, 4, "ok", 5, 6, 7).o;
  }, "DisplayLayoutPaneStateChanged displaytoken=1 layouttoken=2 panetoken=3 state=4 statemessage=\"ok\" "
     "deviceidentifier=5 recordingtoken=6 recordingtrackid=7"));
  // The display's state is nested and always present, as this row has no second variant. Its
  // fields are listed directly, with its layouts as {...}. The outer token 3 and the state's
  // identifier 4 are different values so that they cannot be confused.
  add(Row(8109, false, [](B& b, bool) {
    const std::vector<flatbuffers::Offset<quarvex::DisplayLayout>> layouts = {
        quarvex::CreateDisplayLayoutDirect(b, 5, 2, 2)};
    return quarvex::CreateDisplayStateChanged(b, 3, quarvex::CreateDisplayStateDirect(b, 4, 1, "Connected", &layouts, 5))
        .o;
  }, "DisplayStateChanged displaytoken=3 identifier=4 state=1 statemessage=\"Connected\" layouts=[{...}] "
     "activelayouttoken=5"));
  add(Row(8110, false, [](B& b, bool) { return quarvex::CreateCloudReportingChanged(b, true).o; },
          "CloudReportingChanged cloudreporting=true"));
  // The line's event name and field names do not come from the generated function's name. The link
  // between the two is the event number, so look rows up by that.
  add(Row(8112, false, [](B& b, bool) { return quarvex::CreateEntry102Changed(b, 1, 7, 5).o; },
          "StatusNotification flag=true firstvalue=7 secondvalue=5"));
  // Serves the added and the changed bookmark. The three lists hold one different token each (2, 3
  // and 4), so a list stored in the wrong field would change the line. The vectors are needed only
  // when `full` is true.
  const auto bookmark = [](B& b, bool full) {
    const U64s recordings = {2};
    const U64s groups = {3};
    const U64s users = {4};
    return full ? quarvex::CreateBookmarkDirect(b, 1, "title", &recordings, &groups, &users, 5, 6, "msg") : 0;
  };
  add(Row(8113, true, [bookmark](B& b, bool full) { return quarvex::CreateBookmarkAdded(b, bookmark(b, full)).o; },
          "BookmarkAdded id=1 title=\"title\" recordingtokens=[2] grouptokens=[3] usertokens=[4] starttime=5 endtime=6 "
          "message=\"msg\""));
  add(Row(8114, true, [bookmark](B& b, bool full) { return quarvex::CreateBookmarkChanged(b, bookmark(b, full)).o; },
          "BookmarkChanged id=1 title=\"title\" recordingtokens=[2] grouptokens=[3] usertokens=[4] starttime=5 "
          "endtime=6 message=\"msg\""));
  add(Row(8115, false, [](B& b, bool) { return quarvex::CreateBookmarkRemoved(b, 1).o; }, "BookmarkRemoved id=1"));
  add(Row(8116, false, [](B& b, bool) { return quarvex::CreateAPIChangedDirect(b, "key", true, 2, "ok").o; },
          "APIChanged key=\"key\" enabled=true state=2 statemessage=\"ok\""));
  // Another event whose line has a different name from its table: GlobalMessage is the table,
  // TextNotification the event. Its text is the only field, so the second variant is an empty
  // table, which is still a finished buffer.
  add(Row(8117, true, [](B& b, bool full) { return quarvex::CreateGlobalMessageDirect(b, If(full, "hello")).o; },
          "TextNotification text=\"hello\""));
  // The directory settings appear as {...}, so none of the nine values can be read from the line;
  // the row distinguishes only present from absent.
  add(Row(8118, true, [](B& b, bool full) {
    return quarvex::CreateLDAPChanged(
               b, full ? quarvex::CreateLDAPDetailsDirect(b, true, "ldap.local", 636, true, "dc=x", "cn=m", "pw", "uid",
                                                          "person")
                       : 0)
        .o;
  }, "LDAPChanged ldap={...}"));
  add(Bodiless(8119, "SystemTimeChanged"));
  add(Row(8120, false, [](B& b, bool) { return quarvex::CreateNodeAddedDirect(b, 1, "10.0.0.2", "pw", 2, "up").o; },
          "NodeAdded token=1 address=\"10.0.0.2\" password=\"pw\" state=2 statemessage=\"up\""));
  add(Row(8121, false, [](B& b, bool) { return quarvex::CreateNodeRemoved(b, 1).o; }, "NodeRemoved token=1"));
  add(Row(8122, false, [](B& b, bool) { return quarvex::CreateNodeStateChangedDirect(b, 1, 2, "up").o; },
          "NodeStateChanged token=1 state=2 statemessage=\"up\""));
  // The line shows the whole event as one {...}, including the time that is passed beside the
  // entries.
  add(Row(8123, false, [](B& b, bool) {
    const std::vector<flatbuffers::Offset<quarvex::FileStatisticsEntry>> entries = {
        quarvex::CreateFileStatisticsEntry(b, 1, 2, 3)};
    return quarvex::CreateFileStatisticsDirect(b, 5, &entries).o;
  }, "FileStatistics filestatistics={...}"));
  // Image bytes are written as decimal numbers, not as characters: 0xff becomes 255 and 0xd8
  // becomes 216.
  add(Row(8124, false, [](B& b, bool) {
    const std::vector<uint8_t> image = {0xff, 0xd8};
    return quarvex::CreateSendUserMessageDirect(b, 5, "hi", &image, 3, 7).o;
  }, "SendUserMessage time=5 message=\"hi\" image=[255, 216] origineventtype=3 recordingtoken=7"));
  add(Row(8125, false, [](B& b, bool) { return quarvex::CreateDVLAAPIKeyChangedDirect(b, "k").o; },
          "DVLAAPIKeyChanged dvlaapikey=\"k\""));
  add(Row(8126, false, [](B& b, bool) {
    const std::vector<uint16_t> ports = {80, 443};
    return quarvex::CreateQuarvexHTTPPortsChangedDirect(b, &ports).o;
  }, "QuarvexHTTPPortsChanged quarvexhttpports=[80, 443]"));
  add(Row(8127, false, [](B& b, bool) { return quarvex::CreateUPNPEnabledChanged(b, true).o; },
          "UPNPEnabledChanged enabled=true"));
  // The chip is given only a name, and all that the line shows of it is that the list has one
  // element.
  add(Row(8128, false, [](B& b, bool) {
    const std::vector<flatbuffers::Offset<quarvex::Chip>> chips = {quarvex::CreateChipDirect(b, "gpiochip0")};
    return quarvex::CreateIOChangedDirect(b, &chips).o;
  }, "IOChanged chips=[{...}]"));
  add(Row(8129, false, [](B& b, bool) { return quarvex::CreateIOStateChangedDirect(b, 1, "ok").o; },
          "IOStateChanged state=1 statemessage=\"ok\""));
  add(Row(8130, false, [](B& b, bool) { return quarvex::CreateIOInputLineStateChangedDirect(b, "gpiochip0", 3, true).o; },
          "IOInputLineStateChanged chipname=\"gpiochip0\" line=3 value=true"));
  add(Row(8131, false, [](B& b, bool) { return quarvex::CreateIOOutputLineStateChangedDirect(b, "gpiochip0", 3, true).o; },
          "IOOutputLineStateChanged chipname=\"gpiochip0\" line=3 value=true"));
  // Unlike most nested cases, the device table itself is always there, and only its "src" text is
  // missing in the second variant. A reader has to look inside the device to notice it.
  add(Row(8133, true, [](B& b, bool full) {
    return quarvex::CreateShellyDeviceAdded(
               b, quarvex::CreateShellyDeviceDirect(b, 1, If(full, "src"), "relay", "10.0.0.5", true))
        .o;
  }, "ShellyDeviceAdded shellydevice={...}"));
  add(Row(8134, false, [](B& b, bool) { return quarvex::CreateShellyDeviceRemoved(b, 1).o; },
          "ShellyDeviceRemoved shellydevicetoken=1"));
  add(Row(8135, false, [](B& b, bool) { return quarvex::CreateShellyDeviceStateChanged(b, 1, true).o; },
          "ShellyDeviceStateChanged shellydevicetoken=1 state=true"));
  // The input id is negative on purpose for the type: the field is signed, and the line must show
  // -2 and not a large unsigned number.
  add(Row(8136, false, [](B& b, bool) { return quarvex::CreateShellyDeviceInputStateChanged(b, 1, -2, true).o; },
          "ShellyDeviceInputStateChanged shellydevicetoken=1 id=-2 state=true"));
  // Both optionals are passed by address and have values, so they appear plainly as 21.5 and true.
  // The variable name is legal, since override is a keyword only in certain positions of a
  // declaration.
  add(Row(8137, false, [](B& b, bool) {
    const quarvex::OptionalFloat temperature(21.5f);
    const quarvex::OptionalBool override(true);
    return quarvex::CreateShellyDeviceOutputStateChanged(b, 1, 2, true, &temperature, &override).o;
  }, "ShellyDeviceOutputStateChanged shellydevicetoken=1 id=2 state=true temperature=21.5 override=true"));
  // Used by the added and changed output; without `full` the whole output is left out, not a
  // single field of it.
  const auto rtmp = [](B& b, bool full) {
    return full ? quarvex::CreateRTMPOutputDirect(b, 1, "yt", 2, "rtmp://x", "key", 1, "live") : 0;
  };
  add(Row(8138, true, [rtmp](B& b, bool full) { return quarvex::CreateRTMPOutputAdded(b, rtmp(b, full)).o; },
          "RTMPOutputAdded token=1 name=\"yt\" recordingtoken=2 rtmpuri=\"rtmp://x\" rtmpkey=\"key\" state=1 "
          "statemessage=\"live\""));
  add(Row(8139, true, [rtmp](B& b, bool full) { return quarvex::CreateRTMPOutputChanged(b, rtmp(b, full)).o; },
          "RTMPOutputChanged token=1 name=\"yt\" recordingtoken=2 rtmpuri=\"rtmp://x\" rtmpkey=\"key\" state=1 "
          "statemessage=\"live\""));
  add(Row(8140, false, [](B& b, bool) { return quarvex::CreateRTMPOutputRemoved(b, 1).o; },
          "RTMPOutputRemoved token=1"));
  add(Row(8141, false, [](B& b, bool) { return quarvex::CreateTelegramBotTokenChangedDirect(b, "bot").o; },
          "TelegramBotTokenChanged telegrambottoken=\"bot\""));
  // Sets only two values of the interface, which is enough because the line shows it as {...}.
  const auto interface = [](B& b, bool full) {
    return full ? quarvex::CreateNetworkInterfaceDirect(b, 1, "eth0") : 0;
  };
  add(Row(8142, true, [interface](B& b, bool full) {
    return quarvex::CreateNetworkInterfaceAdded(b, interface(b, full)).o;
  }, "NetworkInterfaceAdded networkinterface={...}"));
  add(Row(8143, true, [interface](B& b, bool full) {
    return quarvex::CreateNetworkInterfaceChanged(b, interface(b, full)).o;
  }, "NetworkInterfaceChanged networkinterface={...}"));
  add(Row(8144, false, [](B& b, bool) { return quarvex::CreateNetworkInterfaceRemoved(b, 1).o; },
          "NetworkInterfaceRemoved token=1"));
  // The schedule table is created in both variants, and without `full` it lacks just its flags.
  // The flags are bytes read as booleans, and any value other than zero counts as true: 0, 1 and
  // 255 become false, true, true. The first two arguments are the schedule's token and the node's,
  // which the line shows in reverse order.
  const auto schedule = [](B& b, bool full) {
    const std::vector<uint8_t> flags = {0, 1, 255};
    return quarvex::CreateScheduleDirect(b, 1, 2, "night", full ? &flags : nullptr, true);
  };
  add(Row(8145, true, [schedule](B& b, bool full) { return quarvex::CreateScheduleAdded(b, schedule(b, full)).o; },
          "ScheduleAdded nodetoken=2 scheduletoken=1 name=\"night\" schedule=[false, true, true] state=true"));
  add(Row(8146, true, [schedule](B& b, bool full) { return quarvex::CreateScheduleChanged(b, schedule(b, full)).o; },
          "ScheduleChanged nodetoken=2 scheduletoken=1 name=\"night\" schedule=[false, true, true] state=true"));
  // Only the schedule's token is passed. The node token is left at its default, and the line shows
  // it as 0 instead of omitting it.
  add(Row(8147, false, [](B& b, bool) { return quarvex::CreateScheduleRemoved(b, 42).o; },
          "ScheduleRemoved nodetoken=0 token=42"));
  // The first argument is the schedule's token and the second the node's, so 1 and 2 read as
  // nodetoken=2 scheduletoken=1.
  add(Row(8148, false, [](B& b, bool) { return quarvex::CreateScheduleStateChanged(b, 1, 2, true).o; },
          "ScheduleStateChanged nodetoken=2 scheduletoken=1 state=true"));
  // The server's token comes before the node's here as well: 1 and 2 appear as nodetoken=2
  // token=1. Without `full` the server is absent from the event altogether.
  const auto smtp = [](B& b, bool full) {
    return full ? quarvex::CreateSMTPServerDirect(b, 1, 2, "mail", "smtp.x", 587, "u", "p", "a@x", "A") : 0;
  };
  add(Row(8149, true, [smtp](B& b, bool full) { return quarvex::CreateSMTPServerAdded(b, smtp(b, full)).o; },
          "SMTPServerAdded nodetoken=2 token=1 name=\"mail\" host=\"smtp.x\" port=587 username=\"u\" password=\"p\" "
          "senderemail=\"a@x\" sendername=\"A\""));
  add(Row(8150, true, [smtp](B& b, bool full) { return quarvex::CreateSMTPServerChanged(b, smtp(b, full)).o; },
          "SMTPServerChanged nodetoken=2 token=1 name=\"mail\" host=\"smtp.x\" port=587 username=\"u\" password=\"p\" "
          "senderemail=\"a@x\" sendername=\"A\""));
  // As with a removed schedule, the node token is not passed and therefore reads as 0.
  add(Row(8151, false, [](B& b, bool) { return quarvex::CreateSMTPServerRemoved(b, 42).o; },
          "SMTPServerRemoved nodetoken=0 token=42"));
  return rows;
}

}  // namespace

// The table is built on the first call and shared by all later ones; C++ guarantees that the
// static is initialised once even if threads arrive together. The reference stays valid until the
// program ends, and the rows are const, so a test that wants to alter a body must copy it first.
const std::vector<EventBody>& EventBodies() {
  static const std::vector<EventBody> bodies = MakeBodies();
  return bodies;
}

}  // namespace quarvex::client::testing
