// The event cases of the numbers 8040 to 8089: tracks, users, maps, mount points, the
// server's name and location, searches, track codecs, recording statistics, layouts, GUI
// order, GPS, object tracks, plug-ins and disk states.

#include "client/event_case_reading.h"
#include "client/list_converters.h"
#include "client/schema/devices_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/searches_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "client/state_entities.h"

namespace quarvex::client {

using namespace events;

namespace {

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

// 8040 and 8041. Without the vector of snapshots the track's total is the one pair of
// fields 26 and 28, so the list never arrives empty from such a table.
template <typename Track, typename Call>
void ReadTrack(const Track& track, DecodeBudget& budget, Call call) {
  Pairs totals;
  // This tests whether the vector is present, not how long it is: a present but empty one takes
  // this branch and gives an empty list, while a missing one gives exactly one pair.
  if (const auto* snapshots = track.totaltrackdata()) {
    // Charging comes before reserve so that a list over the budget throws before its memory is
    // taken. With 8-byte halves a pair takes 16 bytes, so 1000 snapshots need 16000; a body of
    // 1000 bytes has a budget of 1048576 + 16 * 1000 = 1064576.
    ChargeList(budget, snapshots->size(), sizeof(Pairs::value_type));
    totals.reserve(snapshots->size());
    for (const quarvex::DataSnapshot* snapshot : *snapshots) totals.emplace_back(snapshot->first(), snapshot->second());
  } else {
    totals.emplace_back(track.snapshotfirst(), track.snapshotsecond());
  }
  call(track.nodetoken(), track.recordingtoken(), track.id(), Text(track.token(), budget),
       As<quarvex::TrackType>(track.tracktype()), Text(track.description(), budget), track.fixedfiles(),
       track.digitalsigning(), track.encrypt(), track.flushfrequency(), track.recordonevent(),
       track.preeventtimerecordonevent(), track.posteventtimerecordonevent(), Numbers<uint64_t>(track.files(), budget),
       ConvertCodecIndices(track.codecindices(), budget), totals);
}

template <typename Map, typename Call>
void ReadMap(const Map& map, DecodeBudget& budget, Call call) {
  // No field is needed. The image is represented by its MD5 text alone, so a listener that wants
  // the picture has to get it by other means.
  call(map.token(), Text(map.name(), budget), Text(map.location(), budget), Text(map.imagemd5(), budget));
}

template <typename MountPoint, typename Call>
void ReadMountPoint(const MountPoint& mount, DecodeBudget& budget, Call call) {
  call(mount.id(), mount.parentid(), mount.majorstdev(), mount.minorstdev(), Text(mount.path(), budget),
       Text(mount.type(), budget), Text(mount.source(), budget));
}

// Through the budgeted converter of the server state rather than quarvex::UnpackLayout, which
// gives the same record but charges nothing: a layout's windows and views may alias.
template <typename Layout, typename Call>
void ReadLayout(const Layout& event, DecodeBudget& budget, Call call) {
  // The layout is dereferenced on the next line, so an event without one has to leave here. The
  // conversion finishes before call is entered; if it runs over the budget, the exception skips
  // the callback and no partly converted layout is delivered.
  if (event.layout() == nullptr) return;
  call(ConvertLayout(*event.layout(), budget));
}

// 8077 and 8078: the object's table is needed.
template <typename ObjectTrack, typename Call>
void ReadObjectTrack(const ObjectTrack& track, Call call) {
  const quarvex::Object* object = track.object();
  if (object == nullptr) return;
  // The values are all numbers, so nothing is charged and this reader takes no budget. The time
  // and the tokens come from the event's own table, the rest from the nested object.
  call(track.recordingtoken(), track.trackid(), track.metadatatrackid(), track.time(), object->id(),
       As<quarvex::ObjectClass>(object->objectclass()), object->confidence(), object->x(), object->y(),
       object->width(), object->height());
}

template <typename DiskState, typename Call>
void ReadDiskState(const DiskState& disk, DecodeBudget& budget, Call call) {
  // Either name missing drops the event, the same rule that 8011 applies to a single disk of its
  // list.
  if (disk.id() == nullptr || disk.device() == nullptr) return;
  call(Text(disk.id(), budget), Text(disk.device(), budget), As<quarvex::SmartStatus>(disk.smartstatus()));
}

Pairs GuiOrders(const TableVector<quarvex::GuiOrder>* orders, DecodeBudget& budget) {
  return Tables<Pairs::value_type>(orders, budget, [](const quarvex::GuiOrder& order, DecodeBudget&) {
    // The token comes first and its order number second: token 7 at order 2 becomes the pair (7,
    // 2). Both halves have the same type, so swapping them would still compile.
    return Pairs::value_type(order.token(), order.order());
  });
}

}  // namespace

QUARVEX_EVENT_CASE(8040, TrackAdded) {
  // TrackAdded and TrackChanged are separate generated types with the same accessors, which is why
  // the reader is a template and the callback comes in as a lambda.
  ReadTrack(table, budget, [&](const auto&... arguments) { client.TrackAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8041, TrackChanged) {
  ReadTrack(table, budget, [&](const auto&... arguments) { client.TrackChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8042, TrackDeleteData) {
  // Each bound is tested by itself: start 0 with end 5000 gives an open start and an end of 5000,
  // and two zeros give no bound at all. A real bound of 0 cannot be expressed.
  client.TrackDeleteData(table.recording(), table.trackid(), NonZero(table.start()), NonZero(table.end()));
}

QUARVEX_EVENT_CASE(8043, TrackRemoved) { client.TrackRemoved(table.nodetoken(), table.recordingtoken(), table.id()); }

QUARVEX_EVENT_CASE(8044, TrackSetData) {
  // The indices are passed by reference, so a missing vector has to be caught before it is
  // dereferenced. A present but empty one goes through to the callback.
  if (table.indices() == nullptr) return;
  client.TrackSetData(table.recording(), table.trackid(), ConvertIndices(*table.indices(), budget));
}

QUARVEX_EVENT_CASE(8045, UserAdded) {
  if (table.username() == nullptr) return;
  client.UserAdded(table.token(), Text(table.username(), budget), table.group(),
                   Numbers<int64_t>(table.telegramids(), budget));
}

QUARVEX_EVENT_CASE(8046, UserChanged) {
  // The user name is not part of a change, so nothing is tested here, unlike in 8045.
  client.UserChanged(table.token(), table.group(), Numbers<int64_t>(table.telegramids(), budget));
}

QUARVEX_EVENT_CASE(8047, UserRemoved) { client.UserRemoved(table.token()); }

QUARVEX_EVENT_CASE(8048, MapAdded) {
  ReadMap(table, budget, [&](const auto&... arguments) { client.MapAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8049, MapChanged) {
  ReadMap(table, budget, [&](const auto&... arguments) { client.MapChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8050, MapRemoved) { client.MapRemoved(table.token()); }

QUARVEX_EVENT_CASE(8051, MountPointAdded) {
  ReadMountPoint(table, budget, [&](const auto&... arguments) { client.MountPointAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8052, MountPointRemoved) {
  // A removal carries the full record, as the addition does, so both go through one reader and the
  // callbacks take the same arguments.
  ReadMountPoint(table, budget, [&](const auto&... arguments) { client.MountPointRemoved(arguments...); });
}

// A missing name is not dropped but delivered as empty text.
QUARVEX_EVENT_CASE(8056, NameChanged) { client.NameChanged(Text(table.name(), budget)); }

QUARVEX_EVENT_CASE(8057, LocationChanged) { client.LocationChanged(table.time(), ConvertLatLong(table.latlong())); }

// The events 8058 to 8060 all pass the token first, so that a listener can tell which search an
// end, a result or a progress report belongs to; 8061 to 8063 do the same for objects.
QUARVEX_EVENT_CASE(8058, FindMotionEnd) { client.FindMotionEnd(table.token(), table.ret()); }

QUARVEX_EVENT_CASE(8059, FindMotionResult) { client.FindMotionResult(table.token(), table.start(), table.end()); }

QUARVEX_EVENT_CASE(8060, FindMotionProgress) { client.FindMotionProgress(table.token(), table.progress()); }

QUARVEX_EVENT_CASE(8061, FindObjectEnd) { client.FindObjectEnd(table.token(), table.ret()); }

QUARVEX_EVENT_CASE(8062, FindObjectResult) {
  client.FindObjectResult(table.token(), table.start(), table.end(), As<quarvex::ObjectClass>(table.objectclass()),
                          table.id(), table.largesttime(), table.largestx(), table.largesty(), table.largestwidth(),
                          table.largestheight());
}

QUARVEX_EVENT_CASE(8063, FindObjectProgress) { client.FindObjectProgress(table.token(), table.progress()); }

QUARVEX_EVENT_CASE(8064, RecordingTrackCodecAdded) {
  client.RecordingTrackCodecAdded(table.recordingtoken(), table.recordingtrackid(), table.id(),
                                  As<quarvex::Codec>(table.codec()), Text(table.parameters(), budget),
                                  table.timestamp());
}

QUARVEX_EVENT_CASE(8065, RecordingTrackCodecRemoved) {
  client.RecordingTrackCodecRemoved(table.recordingtoken(), table.recordingtrackid(), table.id());
}

QUARVEX_EVENT_CASE(8067, RecordingsStatistics) {
  // Two levels of tables become nested records: two recordings with 3 and 2 tracks give two
  // entries holding 3 and 2 statistics.
  client.RecordingStatistics(
      table.time(),
      Tables<quarvex::RECORDINGSTATISTICS>(
          table.recordingsstatistics(), budget, [](const quarvex::RecordingStatistics& recording, DecodeBudget& budget) {
            // The inner list is charged as well, because many recordings may point at one
            // statistics vector: 1000 recordings sharing a vector of 1000 tracks would copy out a
            // million entries from a small body.
            return quarvex::RECORDINGSTATISTICS{
                recording.recordingtoken(),
                Tables<quarvex::RECORDINGSTATISTICSENTRY>(
                    recording.trackstatistics(), budget,
                    [](const quarvex::RecordingTrackStatistics& track, DecodeBudget&) {
                      return quarvex::RECORDINGSTATISTICSENTRY{track.id(), track.total()};
                    })};
          }));
}

QUARVEX_EVENT_CASE(8068, LayoutAdded) {
  // ReadLayout hands over one finished record, so this lambda names its parameter instead of
  // forwarding a pack.
  ReadLayout(table, budget, [&](const quarvex::LAYOUT& layout) { client.LayoutAdded(layout); });
}

QUARVEX_EVENT_CASE(8069, LayoutChanged) {
  ReadLayout(table, budget, [&](const quarvex::LAYOUT& layout) { client.LayoutChanged(layout); });
}

// Only the name travels here; a listener keeps the windows and views it has from 8068 or 8069.
QUARVEX_EVENT_CASE(8070, LayoutNameChanged) { client.LayoutNameChanged(table.token(), Text(table.name(), budget)); }

QUARVEX_EVENT_CASE(8071, LayoutRemoved) { client.LayoutRemoved(table.token()); }

QUARVEX_EVENT_CASE(8072, GuiOrderChanged) {
  // The four lists draw on one budget and reach the callback together, so a single list that
  // exceeds it drops the other three too. All four have the same type, and only their position
  // tells them apart.
  client.GuiOrderChanged(GuiOrders(table.recordings(), budget), GuiOrders(table.maps(), budget),
                         GuiOrders(table.displays(), budget), GuiOrders(table.shellydevices(), budget));
}

QUARVEX_EVENT_CASE(8073, GPSDeviceChanged) { client.GPSDeviceChanged(Text(table.gpsdevice(), budget)); }

QUARVEX_EVENT_CASE(8074, GPSDeviceStateChanged) {
  client.GPSDeviceStateChanged(table.time(), As<quarvex::GPSDeviceState>(table.state()),
                               Text(table.message(), budget));
}

QUARVEX_EVENT_CASE(8075, LocationRetentionTimeChanged) {
  client.LocationRetentionTimeChanged(table.locationretentiontime());
}

QUARVEX_EVENT_CASE(8076, OpenStreetMapBaseUrisChanged) {
  client.OpenStreetMapBaseUrisChanged(Texts(table.openstreetmapbaseuris(), budget));
}

QUARVEX_EVENT_CASE(8077, ObjectTrackAdded) {
  ReadObjectTrack(table, [&](const auto&... arguments) { client.ObjectTrackAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8078, ObjectTrackUpdated) {
  ReadObjectTrack(table, [&](const auto&... arguments) { client.ObjectTrackUpdated(arguments...); });
}

QUARVEX_EVENT_CASE(8079, ObjectTrackRemoved) {
  // The object's id and class are fields of the event's own table here, not of a nested object as
  // in 8077 and 8078, so there is no pointer to test. Confidence and box are not passed.
  client.ObjectTrackRemoved(table.recordingtoken(), table.trackid(), table.metadatatrackid(), table.starttime(),
                            table.time(), table.id(), As<quarvex::ObjectClass>(table.objectclass()));
}

QUARVEX_EVENT_CASE(8080, PluginAdded) {
  client.PluginAdded(table.token(), Text(table.name(), budget), table.enabled(), Text(table.parameters(), budget),
                     table.priority(), As<quarvex::PluginState>(table.state()), Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8081, PluginChanged) {
  // The name is absent from a change, so a listener has to keep the one that 8080 delivered.
  client.PluginChanged(table.token(), table.enabled(), Text(table.parameters(), budget), table.priority(),
                       As<quarvex::PluginState>(table.state()), Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8082, PluginLogMessage) {
  const quarvex::LogMessage* line = table.logmessage();
  // The line is a nested table that may be missing, so this return guards the reads through it
  // below.
  if (!HasLine(line)) return;
  client.PluginLogMessage(table.plugintoken(), line->time(), As<quarvex::Severity>(line->severity()),
                          Text(line->message(), budget));
}

QUARVEX_EVENT_CASE(8083, PluginRemoved) { client.PluginRemoved(table.token()); }

QUARVEX_EVENT_CASE(8084, PluginStateChanged) {
  // Renews the state and its message alone; enabled, parameters and priority are left to 8081.
  client.PluginStateChanged(table.token(), As<quarvex::PluginState>(table.state()), Text(table.statemessage(), budget));
}

QUARVEX_EVENT_CASE(8087, DiskStateAdded) {
  ReadDiskState(table, budget, [&](const auto&... arguments) { client.DiskStateAdded(arguments...); });
}

QUARVEX_EVENT_CASE(8088, DiskStateChanged) {
  ReadDiskState(table, budget, [&](const auto&... arguments) { client.DiskStateChanged(arguments...); });
}

QUARVEX_EVENT_CASE(8089, DiskStateRemoved) {
  // The id alone identifies the disk on removal, so unlike in ReadDiskState a missing device name
  // does not matter.
  if (table.id() == nullptr) return;
  client.DiskStateRemoved(Text(table.id(), budget));
}

}  // namespace quarvex::client
