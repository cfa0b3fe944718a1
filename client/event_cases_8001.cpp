// The event cases of the clips (117, 118) and of the numbers 8001 to 8039: discovery, files,
// groups, hardware, ONVIF users, receivers, recordings, their jobs, sources and logs.

#include "client/event_case_reading.h"
#include "client/schema/bookmarks_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/recordings_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex::client {

using namespace events;

namespace {

// 8007 and 8008: a group without its name is dropped.
template <typename Group, typename Call>
void ReadGroup(const Group& group, DecodeBudget& budget, Call call) {
  if (group.name() == nullptr) return;
  // Every argument is evaluated before call is entered, so a Text or Numbers that runs over the
  // budget throws out of here and the event is dropped whole, not delivered with half its fields.
  // The permissions are passed by position, so a new one has to be placed in step with both
  // GroupAdded and GroupChanged.
  call(group.token(), Text(group.name(), budget), Text(group.ldapgroupname(), budget), group.managenodes(),
       group.managedisplays(), group.manageeventactions(), group.manageusers(), group.managerecordings(),
       group.managemaps(), group.managemedia(), group.managedevice(), group.manageplugins(), group.reboot(),
       group.allrecordings(), Numbers<uint64_t>(group.recordings(), budget), group.manageio(),
       group.manageshellydevices(), group.managertmpoutputs(), group.managenetworkinterfaces(),
       group.manageschedules(), group.managesmtpservers());
}

// 8023 and 8024: the position arrives as two optionals, both set or both empty.
template <typename Recording, typename Call>
void ReadRecording(const Recording& recording, DecodeBudget& budget, Call call) {
  // A missing position does not drop the recording, so the pointer is tested at each use. The
  // optional is spelt out in those conditionals because a plain double and boost::none have no
  // common type.
  const quarvex::LatLong* latlong = recording.latlong();
  call(recording.nodetoken(), recording.token(), Text(recording.sourceid(), budget), Text(recording.name(), budget),
       Text(recording.location(), budget), Text(recording.description(), budget), Text(recording.address(), budget),
       Text(recording.content(), budget), recording.retentiontime(), recording.adaptivestreaming(),
       recording.relativelocation(), recording.orientation(),
       latlong != nullptr ? boost::optional<double>(latlong->latitude()) : boost::none,
       latlong != nullptr ? boost::optional<double>(latlong->longitude()) : boost::none,
       Optional(recording.activejob()), As<quarvex::RecordingType>(recording.type()));
}

// A disk or GPU without its two names is left out of the statistics.
quarvex::DISKSTAT ConvertDiskStat(const quarvex::DiskStat& disk, DecodeBudget& budget) {
  // The two names are not tested here; that test stands in the filter which case 8011 hands to
  // KeptTables beside this converter. The braces fill DISKSTAT by position and are evaluated left
  // to right, so the two texts are charged before the attributes.
  return {Text(disk.id(), budget),
          Text(disk.device(), budget),
          disk.usage(),
          disk.readspeed(),
          disk.writespeed(),
          As<quarvex::SmartStatus>(disk.smartstatus()),
          Tables<quarvex::DISKSTATATTRIBUTE>(disk.smartattributes(), budget,
                                             [](const quarvex::SmartAttribute& attribute, DecodeBudget&) {
                                               // An attribute is five numbers with no text to copy,
                                               // so the budget parameter of this lambda stays
                                               // unnamed.
                                               return quarvex::DISKSTATATTRIBUTE{
                                                   attribute.attributeid(), attribute.value(), attribute.worst(),
                                                   attribute.threshold(), attribute.rawvalue()};
                                             })};
}

quarvex::GPUSTAT ConvertGpuStat(const quarvex::GPUStat& gpu, DecodeBudget& budget) {
  // The double cast keeps the low 32 bits of the temperature and rereads them as signed, so that
  // values below zero survive: a stored 4294967291 comes out as -5.
  return {Text(gpu.uuid(), budget), Text(gpu.name(), budget), gpu.gpuusage(),   gpu.memoryusage(),
          gpu.totalmemory(),        gpu.usedmemory(),         static_cast<int32_t>(static_cast<uint32_t>(gpu.temperature()))};
}

}  // namespace

// The braces after the macro are the body of Read117, which Run enters once the error bit is clear
// and the body has verified as ClipAdded. A plain return from them therefore drops the event. The
// same holds for the other macro cases below.
QUARVEX_EVENT_CASE(117, ClipAdded) {
  // A verified body may still lack the nested clip, and all the arguments are read through this
  // pointer. Nothing inside the clip is needed: one without a name is still delivered, with the
  // name empty.
  const quarvex::Clip* clip = table.clip();
  if (clip == nullptr) return;
  client.ClipAdded(clip->token(), Text(clip->name(), budget), Numbers<uint64_t>(clip->recordingtokens(), budget),
                   clip->starttime(), clip->endtime(), clip->expirytime(), clip->size(), Text(clip->md5(), budget));
}

// FlatBuffers reads an absent number as its schema default, so a case that passes on plain numbers
// alone has nothing to test: a body that verifies is delivered.
QUARVEX_EVENT_CASE(118, ClipRemoved) { client.ClipRemoved(table.token()); }

QUARVEX_EVENT_CASE(8001, DiscoveryHello) {
  // Both lists must be present, though either may be empty: an empty FlatBuffers vector is not a
  // null pointer, so zero scopes pass this test while a missing scopes field does not.
  if (table.addresses() == nullptr || table.scopes() == nullptr) return;
  client.DiscoveryHello(Texts(table.addresses(), budget), Texts(table.scopes(), budget));
}

// The root is the File record itself, not a wrapper with the file nested inside, so there is no
// inner pointer to test. Neither the path nor the mount point decides whether the file is
// delivered.
QUARVEX_EVENT_CASE(8002, File) {
  client.FileAdded(table.token(), Text(table.path(), budget), Text(table.mountpoint(), budget), table.numchunks(),
                   table.chunksize(), table.automount(), As<quarvex::FileState>(table.state()),
                   As<quarvex::FileMonitorState>(table.monitorstate()));
}

QUARVEX_EVENT_CASE(8003, FileRemoved) { client.FileRemoved(table.token()); }

// A file has two states that are reported apart: 8002 delivers both, after which this event renews
// the monitor state and 8005 the file state.
QUARVEX_EVENT_CASE(8004, FileMonitorStateChanged) {
  client.FileMonitorStateChanged(table.token(), As<quarvex::FileMonitorState>(table.monitorstate()));
}

QUARVEX_EVENT_CASE(8005, FileStateChanged) {
  client.FileStateChanged(table.token(), As<quarvex::FileState>(table.state()));
}

// The goodbye has no body: only the error bit is looked at.
void EventCase<8006>::Handle(Client& client, bool error, FrameBody&) {
  // Written out without the macro because Run would look for a table in the body and drop the
  // frame on finding none. As the body is not read, no aligned copy of it is made either.
  if (error) return;
  client.Goodbye();
}

QUARVEX_EVENT_CASE(8007, GroupAdded) {
  // ReadGroup serves two table types and two callbacks; the lambda supplies the callback. Its pack
  // refers to temporaries of the call expression inside ReadGroup, which live until the callback
  // has returned and no longer.
  ReadGroup(table, budget, [&](const auto&... arguments) { client.GroupAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8008, GroupChanged) {
  ReadGroup(table, budget, [&](const auto&... arguments) { client.GroupChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8009, GroupRemoved) { client.GroupRemoved(table.token()); }

QUARVEX_EVENT_CASE(8011, HardwareStats) {
  // The filters shorten the lists without dropping the event: of three disks, one of them without
  // a device name, the callback gets two along with the CPU and memory figures. Positions in the
  // delivered lists therefore need not match those in the table.
  client.HardwareStats(
      table.time(),
      KeptTables<quarvex::DISKSTAT>(
          table.diskstats(), budget,
          [](const quarvex::DiskStat& disk) { return disk.id() != nullptr && disk.device() != nullptr; },
          ConvertDiskStat),
      table.cpuusage(), table.totalmemory(), table.availablememory(),
      KeptTables<quarvex::GPUSTAT>(
          table.gpustats(), budget,
          [](const quarvex::GPUStat& gpu) { return gpu.uuid() != nullptr && gpu.name() != nullptr; }, ConvertGpuStat));
}

QUARVEX_EVENT_CASE(8016, ONVIFUserAdded) {
  if (table.username() == nullptr) return;
  client.ONVIFUserAdded(table.token(), Text(table.username(), budget),
                        As<quarvex::ONVIFUserlevel>(table.onvifuserlevel()));
}

QUARVEX_EVENT_CASE(8017, ONVIFUserChanged) {
  // A missing user name does not drop the event as it does in 8016. It arrives as boost::none,
  // while a name stored as empty text arrives as a set optional holding an empty string, so the
  // callback can tell the two apart.
  client.ONVIFUserChanged(table.token(), OptionalText(table.username(), budget),
                          As<quarvex::ONVIFUserlevel>(table.onvifuserlevel()));
}

QUARVEX_EVENT_CASE(8018, ONVIFUserRemoved) { client.ONVIFUserRemoved(table.token()); }

QUARVEX_EVENT_CASE(8019, Receiver) {
  // Only the media URI decides whether an added receiver is delivered. The test is for a missing
  // field, so a URI stored as empty text passes.
  if (table.mediauri() == nullptr) return;
  client.ReceiverAdded(table.token(), As<quarvex::ReceiverMode>(table.mode()), Text(table.mediauri(), budget),
                       table.autocreated(), Text(table.username(), budget), Text(table.password(), budget),
                       Texts(table.parameters(), budget), As<quarvex::ReceiverState>(table.state()));
}

QUARVEX_EVENT_CASE(8020, ReceiverRemoved) { client.ReceiverRemoved(table.token()); }

// Unlike the added receiver, a changed one without its media URI is delivered with it empty.
QUARVEX_EVENT_CASE(8021, ReceiverChanged) {
  client.ReceiverChanged(table.token(), As<quarvex::ReceiverMode>(table.mode()), Text(table.mediauri(), budget),
                         table.autocreated(), Text(table.username(), budget), Text(table.password(), budget),
                         Texts(table.parameters(), budget));
}

QUARVEX_EVENT_CASE(8022, RecordingActiveJobChanged) {
  // An absent table gives an empty optional, and a present one holding 0 gives an optional set to
  // 0. Zero does not mean none here, as it does with NonZero.
  client.RecordingActiveJobChanged(table.token(), Optional(table.activejob()));
}

QUARVEX_EVENT_CASE(8023, RecordingAdded) {
  // ReadRecording tests no field, so a verified body is delivered however sparse it is, unless
  // copying it out exceeds the budget.
  ReadRecording(table, budget, [&](const auto&... arguments) { client.RecordingAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8024, RecordingChanged) {
  ReadRecording(table, budget, [&](const auto&... arguments) { client.RecordingChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8025, RecordingJobAdded) {
  client.RecordingJobAdded(table.recordingtoken(), table.token(), Text(table.name(), budget), table.enabled(),
                           table.priority(), As<quarvex::RecordingJobState>(table.state()));
}

QUARVEX_EVENT_CASE(8026, RecordingJobChanged) {
  // No state is passed here, so a listener that replaces its whole job record on this event would
  // lose the state it got from 8025.
  client.RecordingJobChanged(table.recordingtoken(), table.token(), Text(table.name(), budget), table.enabled(),
                             table.priority());
}

QUARVEX_EVENT_CASE(8027, RecordingJobRemoved) { client.RecordingJobRemoved(table.recordingtoken(), table.token()); }

QUARVEX_EVENT_CASE(8028, RecordingJobSourceAdded) {
  client.RecordingJobSourceAdded(table.recordingtoken(), table.recordingjobtoken(), table.recordingjobsourcetoken(),
                                 table.receivertoken());
}

QUARVEX_EVENT_CASE(8029, RecordingJobSourceRemoved) {
  // The field named token is the source's own token in this table; it takes the place that
  // recordingjobsourcetoken has in 8028.
  client.RecordingJobSourceRemoved(table.recordingtoken(), table.recordingjobtoken(), table.token());
}

QUARVEX_EVENT_CASE(8030, RecordingRemoved) { client.RecordingRemoved(table.nodetoken(), table.token()); }

QUARVEX_EVENT_CASE(8031, RecordingJobLogMessage) {
  const quarvex::LogMessage* line = table.logmessage();
  // HasLine tests the nested table before its text, so line may be dereferenced below only after
  // this return.
  if (!HasLine(line)) return;
  client.RecordingJobLogMessage(table.recordingtoken(), table.token(), line->time(),
                                As<quarvex::Severity>(line->severity()), Text(line->message(), budget));
}

QUARVEX_EVENT_CASE(8032, RecordingJobSourceTrackActiveParametersChanged) {
  client.RecordingJobSourceTrackActiveParametersChanged(table.recording(), table.recordingjob(),
                                                        table.recordingjobsource(), table.recordingjobsourcetrack(),
                                                        Texts(table.activeparameters(), budget));
}

QUARVEX_EVENT_CASE(8033, RecordingJobSourceTrackAdded) {
  // Delivers the starting values of a track: 8032 later renews the active parameters alone, and
  // 8036 the state with its error text. The two parameter lists are separate arguments of the same
  // kind, so their order matters.
  client.RecordingJobSourceTrackAdded(table.recordingtoken(), table.recordingjobtoken(),
                                      table.recordingjobsourcetoken(), table.recordingjobsourcetracktoken(),
                                      table.recordingtrackid(), Texts(table.parameters(), budget),
                                      As<quarvex::RecordingJobState>(table.state()), Text(table.error(), budget),
                                      Texts(table.activeparameters(), budget));
}

QUARVEX_EVENT_CASE(8034, RecordingJobSourceTrackLogMessage) {
  const quarvex::LogMessage* line = table.logmessage();
  if (!HasLine(line)) return;
  client.RecordingJobSourceTrackLogMessage(table.recordingtoken(), table.recordingjobtoken(),
                                           table.recordingjobsourcetoken(), table.token(), line->time(),
                                           As<quarvex::Severity>(line->severity()), Text(line->message(), budget));
}

QUARVEX_EVENT_CASE(8035, RecordingJobSourceTrackRemoved) {
  client.RecordingJobSourceTrackRemoved(table.recordingtoken(), table.recordingjobtoken(),
                                        table.recordingjobsourcetoken(), table.token());
}

QUARVEX_EVENT_CASE(8036, RecordingJobSourceTrackStateChanged) {
  // The error text goes with the state and is not tested: a change without one is delivered with
  // the text empty.
  client.RecordingJobSourceTrackStateChanged(table.recording(), table.recordingjob(), table.recordingjobsource(),
                                             table.recordingjobsourcetrack(), table.time(),
                                             As<quarvex::RecordingJobState>(table.state()), Text(table.error(), budget));
}

QUARVEX_EVENT_CASE(8037, RecordingLogMessage) {
  const quarvex::LogMessage* line = table.logmessage();
  if (!HasLine(line)) return;
  client.RecordingLogMessage(table.token(), line->time(), As<quarvex::Severity>(line->severity()),
                             Text(line->message(), budget));
}

QUARVEX_EVENT_CASE(8038, RecordingTrackLogMessage) {
  const quarvex::LogMessage* line = table.logmessage();
  if (!HasLine(line)) return;
  client.RecordingTrackLogMessage(table.recordingtoken(), table.id(), line->time(),
                                  As<quarvex::Severity>(line->severity()), Text(line->message(), budget));
}

QUARVEX_EVENT_CASE(8039, LogMessage) {
  // The root here is the log line itself, the same table type that the other log events nest.
  // There is no outer pointer to test, just the text.
  if (table.message() == nullptr) return;
  client.ServerLogMessage(table.time(), As<quarvex::Severity>(table.severity()), Text(table.message(), budget));
}

}  // namespace quarvex::client
