// Member lists of the record comparisons. std::tie compares in order and stops at the first
// difference; the nested lists use the element records' own operators.

#include "client/records_compare.h"

#include <tuple>

namespace quarvex::client {

// Compares records member by member, mostly through tuples of references, so no string or list is
// copied. Equality of a recording runs down through its jobs, their sources and the source tracks,
// and separately through its tracks, so a member that a lower operator leaves out is ignored at
// every level above it. Lists are compared in order, which makes the same elements in another
// order a difference. The inequality operators negate the equalities, while the one ordering looks
// at the token alone and is therefore coarser than equality.
bool operator==(const Error& a, const Error& b) { return std::tie(a.code, a.text) == std::tie(b.code, b.text); }

}  // namespace quarvex::client

namespace quarvex {

namespace {

// One member list serves both the add and the change record, which share these member names. The
// tuple holds references into s, so it must be used while s lives, as both callers do within one
// expression.
template <typename Source>
auto JobSourceMembers(const Source& s) {
  return std::tie(s.value1, s.value2, s.texts1, s.text1, s.text2, s.text3, s.texts2);
}

// Equal keys, 32-bit values and both floats, entry by entry in key order.
bool SameValueMap(const std::map<uint32_t, RECORDINGVALUE>& a, const std::map<uint32_t, RECORDINGVALUE>& b) {
  // Equal sizes let the loop test only x against its end, since y then cannot run past b. Maps
  // iterate in key order, so equal maps walk in step: keys 1, 3 against 1, 4 agree on the first
  // entry and fail on the second.
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    // The first `first` is the map key; `second.first` and `second.second` are members of the
    // mapped RECORDINGVALUE.
    if (x->first != y->first || x->second.value != y->second.value || x->second.first != y->second.first ||
        x->second.second != y->second.second) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool operator==(const ADDRECORDINGJOBSOURCE& a, const ADDRECORDINGJOBSOURCE& b) {
  return JobSourceMembers(a) == JobSourceMembers(b);
}

bool operator==(const CHANGERECORDINGJOBSOURCE& a, const CHANGERECORDINGJOBSOURCE& b) {
  return JobSourceMembers(a) == JobSourceMembers(b);
}

bool operator==(const CODECINDEX& a, const CODECINDEX& b) {
  return std::tie(a.id, a.codec, a.parameters, a.timestamp) == std::tie(b.id, b.codec, b.parameters, b.timestamp);
}

// Panes are compared by their own operator, so a layout in which only a pane's state changed still
// equals the old one.
bool operator==(const DISPLAYLAYOUT& a, const DISPLAYLAYOUT& b) {
  return std::tie(a.token, a.value1, a.value2, a.panes) == std::tie(b.token, b.value1, b.value2, b.panes);
}

bool operator==(const DISPLAYLAYOUTPANE& a, const DISPLAYLAYOUTPANE& b) {
  return std::tie(a.token, a.x, a.y, a.width, a.height, a.deviceidentifier, a.recordingtoken, a.recordingtrackid) ==
         std::tie(b.token, b.x, b.y, b.width, b.height, b.deviceidentifier, b.recordingtoken, b.recordingtrackid);
}

// Within this namespace FILE is the record, not the C library's stream type. Both state members
// take part, so a change of state alone makes two files differ.
bool operator==(const FILE& a, const FILE& b) {
  return std::tie(a.token, a.path, a.mountpoint, a.numchunks, a.chunksize, a.automount, a.state, a.monitorstate) ==
         std::tie(b.token, b.path, b.mountpoint, b.numchunks, b.chunksize, b.automount, b.state, b.monitorstate);
}

bool operator==(const GROUP& a, const GROUP& b) {
  // One lambda lists the members for both sides, so the two lists cannot drift apart. It names
  // every member of GROUP; a right added to the struct must be added here too, or a change to it
  // goes unnoticed. The recordings compare in order, so {1, 2} differs from {2, 1}.
  const auto members = [](const GROUP& g) {
    return std::tie(g.token, g.name, g.ldapgroupname, g.managenodes, g.managedisplays, g.manageeventactions,
                    g.manageusers, g.managerecordings, g.managemaps, g.managemedia, g.managedevice, g.manageplugins,
                    g.reboot, g.allrecordings, g.recordings, g.manageio, g.manageshellydevices, g.managertmpoutputs,
                    g.managenetworkinterfaces, g.manageschedules, g.managesmtpservers);
  };
  return members(a) == members(b);
}

bool operator==(const H264CONFIGURATION& a, const H264CONFIGURATION& b) {
  return std::tie(a.value1, a.value2, a.value3, a.value4) == std::tie(b.value1, b.value2, b.value3, b.value4);
}

bool operator==(const LATLONG& a, const LATLONG& b) {
  // Exact comparison without a tolerance: positions that differ in the last bit are different,
  // while 0.0 and -0.0 are equal.
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

// Covers all nine members of the struct, so a change to any one text, credentials included, makes
// the settings differ.
bool operator==(const LDAP_DETAILS& a, const LDAP_DETAILS& b) {
  return std::tie(a.value1, a.text1, a.value2, a.flag, a.text2, a.text3, a.text4, a.text5, a.text6) ==
         std::tie(b.value1, b.text1, b.value2, b.flag, b.text2, b.text3, b.text4, b.text5, b.text6);
}

bool operator==(const MAP& a, const MAP& b) {
  return std::tie(a.token, a.name, a.location, a.imagemd5, a.value) ==
         std::tie(b.token, b.name, b.location, b.imagemd5, b.value);
}

bool operator==(const MJPGCONFIGURATION& a, const MJPGCONFIGURATION& b) { return a.value == b.value; }

bool operator==(const MOUNTPOINT& a, const MOUNTPOINT& b) {
  return std::tie(a.id, a.parentid, a.majorstdev, a.minorstdev, a.path, a.type, a.source) ==
         std::tie(b.id, b.parentid, b.majorstdev, b.minorstdev, b.path, b.type, b.source);
}

bool operator==(const NETWORKINTERFACEADDRESS& a, const NETWORKINTERFACEADDRESS& b) {
  return std::tie(a.text, a.value) == std::tie(b.text, b.value);
}

bool operator==(const ONVIFUSER& a, const ONVIFUSER& b) {
  return std::tie(a.token, a.username, a.onvifuserlevel) == std::tie(b.token, b.username, b.onvifuserlevel);
}

// The credentials and the state take part, so a receiver whose state alone changed is unequal to
// its earlier copy.
bool operator==(const RECEIVER& a, const RECEIVER& b) {
  return std::tie(a.token, a.mode, a.mediauri, a.autocreated, a.username, a.password, a.state) ==
         std::tie(b.token, b.mode, b.mediauri, b.autocreated, b.username, b.password, b.state);
}

bool operator==(const RECORDING& a, const RECORDING& b) {
  // The comparison runs in three steps joined by &&, with the token first, so different recordings
  // are usually told apart at once. The value map stands outside the tuples because SameValueMap
  // compares its entries member by member; the last three members are looked at only when the map
  // agrees.
  return std::tie(a.token, a.sourceid, a.name, a.location, a.description, a.address, a.content, a.retentiontime,
                  a.adaptivestreaming, a.relativelocation, a.orientation, a.latitude, a.longitude, a.jobs, a.tracks,
                  a.activejob, a.type, a.optional1, a.optional2) ==
             std::tie(b.token, b.sourceid, b.name, b.location, b.description, b.address, b.content, b.retentiontime,
                      b.adaptivestreaming, b.relativelocation, b.orientation, b.latitude, b.longitude, b.jobs,
                      b.tracks, b.activejob, b.type, b.optional1, b.optional2) &&
         SameValueMap(a.valuemap, b.valuemap) && std::tie(a.value, a.flag, a.floats) == std::tie(b.value, b.flag, b.floats);
}

bool operator==(const RECORDINGJOB& a, const RECORDINGJOB& b) {
  // Jobs with token 7 that differ only in name are equal, so a rename does not make the recording
  // that holds them unequal either.
  return std::tie(a.token, a.enabled, a.priority, a.sources) == std::tie(b.token, b.enabled, b.priority, b.sources);
}

bool operator==(const RECORDINGJOBSOURCE& a, const RECORDINGJOBSOURCE& b) {
  return std::tie(a.token, a.value, a.receivertoken, a.tracks) ==
         std::tie(b.token, b.value, b.receivertoken, b.tracks);
}

bool operator==(const RECORDINGJOBSOURCETRACK& a, const RECORDINGJOBSOURCETRACK& b) {
  // A new state or error text on one source track is enough to make its source, its job and the
  // whole recording unequal.
  return std::tie(a.token, a.recordingtrackid, a.parameters, a.state, a.error, a.activeparameters) ==
         std::tie(b.token, b.recordingtrackid, b.parameters, b.state, b.error, b.activeparameters);
}

bool operator==(const RECORDINGSTATISTICS& a, const RECORDINGSTATISTICS& b) {
  // Checking the sizes first keeps b.entries[i] in range in the loop. Entries are matched by
  // position, so ids 1, 2 against 2, 1 count as a difference.
  if (a.token != b.token || a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].id != b.entries[i].id || a.entries[i].value != b.entries[i].value) return false;
  }
  return true;
}

bool operator==(const RECORDINGTRACK& a, const RECORDINGTRACK& b) {
  // Equal tracks can still hold different index lists, so a caller that replaces its copy only on
  // inequality keeps the old indices.
  return std::tie(a.id, a.token, a.tracktype, a.description, a.fixedfiles, a.digitalsigning, a.encrypt,
                  a.flushfrequency, a.recordonevent, a.preeventtimerecordonevent, a.posteventtimerecordonevent,
                  a.files, a.codecindices, a.totaltrackdata) ==
         std::tie(b.id, b.token, b.tracktype, b.description, b.fixedfiles, b.digitalsigning, b.encrypt,
                  b.flushfrequency, b.recordonevent, b.preeventtimerecordonevent, b.posteventtimerecordonevent,
                  b.files, b.codecindices, b.totaltrackdata);
}

bool operator==(const USER& a, const USER& b) {
  // The ids are stored signed with their wire bits kept, so equality gives the same answer as on
  // the unsigned values: the largest 64-bit id is -1 on both sides.
  return std::tie(a.token, a.username, a.group, a.telegramids) == std::tie(b.token, b.username, b.group, b.telegramids);
}

bool operator==(const BYTEANDVALUES& a, const BYTEANDVALUES& b) {
  return std::tie(a.value1, a.value2, a.value3) == std::tie(b.value1, b.value2, b.value3);
}

// Being plain negations, these ignore the same members as the matching equality, and a LATLONG
// holding a NaN is unequal even to itself.
bool operator!=(const CODECINDEX& a, const CODECINDEX& b) { return !(a == b); }
bool operator!=(const LATLONG& a, const LATLONG& b) { return !(a == b); }
bool operator!=(const LDAP_DETAILS& a, const LDAP_DETAILS& b) { return !(a == b); }
bool operator!=(const RECORDING& a, const RECORDING& b) { return !(a == b); }
bool operator!=(const RECORDINGJOB& a, const RECORDINGJOB& b) { return !(a == b); }
bool operator!=(const RECORDINGJOBSOURCETRACK& a, const RECORDINGJOBSOURCETRACK& b) { return !(a == b); }
bool operator!=(const RECORDINGTRACK& a, const RECORDINGTRACK& b) { return !(a == b); }

// Two versions of one recording with token 5 and different names are unequal, yet neither is less.
// An ordered set using this operator therefore treats them as the same element and keeps the one
// it already has.
bool operator<(const RECORDING& a, const RECORDING& b) { return a.token < b.token; }

}  // namespace quarvex
