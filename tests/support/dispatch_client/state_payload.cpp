/*
 * Fills server-state records by hand with values picked to reveal a field that is lost, narrowed
 * or swapped. Small helpers each build one nested record, and PopulatedPayload joins them with
 * literals into a whole state; SampleRecording is also open to callers that need just a recording.
 * Nothing is shared between calls, so a test may change what it gets. Many records are filled by
 * position, so a member added to or moved within such a record means revisiting its initialiser
 * here.
 */
#include "support/dispatch_client/state_payload.h"

#include <string>

namespace quarvex::client::testing {

using namespace quarvex;

// The token also goes into the source id in decimal, so recordings with different tokens differ in
// two members: token 2 gives "cam-2". The rest is the same for every token.
RECORDING SampleRecording(uint64_t token) {
  // The tokens of job, source and source track each have a high bit set and a different low digit,
  // so a cut to 32 bits or a mix-up between levels changes the value.
  const RECORDINGJOBSOURCETRACK source_track{0x5000000000000005, 0xFFFFFFFF, {"profile=main", ""},
                                             RecordingJobState{200}, "no signal", {"fps=25"}};
  const RECORDINGJOBSOURCE source{0x3000000000000003, 0xFE, 0x4000000000000004, {source_track, source_track}};
  RECORDINGTRACK track;
  track.id = 7;
  track.token = "video";
  track.tracktype = TrackType::ObjectDetector;
  track.description = "Main stream";
  track.fixedfiles = true;
  track.digitalsigning = true;
  track.encrypt = true;
  track.flushfrequency = 1000;
  track.recordonevent = true;
  track.preeventtimerecordonevent = 5;
  track.posteventtimerecordonevent = 10;
  track.files = {21, 0xFFFFFFFFFFFFFFFF};
  track.indices = {INDEX{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, INDEX{{0xFF}}};
  track.codecindices = {CODECINDEX{1, Codec{4}, "sprop-parameter-sets=Z0IAKeKQ", 1700000000000}};
  track.totaltrackdata = {{1, 2}, {300, 12288}};

  RECORDING r;
  r.token = token;
  r.sourceid = "cam-" + std::to_string(token);
  r.name = "Front door";
  r.location = "Building A";
  r.description = "Door camera";
  r.address = "rtsp://10.0.0.10/stream1";
  r.content = "video";
  r.retentiontime = 86400;
  r.adaptivestreaming = true;
  r.relativelocation = true;
  // These fractions, like the floats below, are exact in binary, so they can be compared with ==
  // even after passing through a 32-bit float.
  r.orientation = 90.5;
  r.latitude = 51.5;
  r.longitude = -0.125;
  r.jobs = {RECORDINGJOB{0x2000000000000002, "Continuous", true, 10, {source}}};
  // The second track is a copy that differs only in id and type, so both carry full inner lists.
  r.tracks = {track, track};
  r.tracks[1].id = 8;
  r.tracks[1].tracktype = TrackType::Audio;
  // The same token as the one job above, so the active job refers to a job that exists.
  r.activejob = 0x2000000000000002;
  r.type = RecordingType{0xFFFF};
  r.value = 9;
  r.flag = true;
  r.floats = {0.5f, 0.25f, 0.125f, 1.5f, 2.5f, -3.5f};
  return r;
}

namespace {

// Three consecutive numbers from base tell the codec members apart: base 7 gives 7, 8 and 9. The
// casts are there because base + 1 is an int; a base above 253 would wrap to 0.
MEDIACODECOPTIONS CodecOptions(uint8_t base) {
  return {base, {1, 2, 3}, uint8_t(base + 1), {4}, uint8_t(base + 2), {5, 6}, 30, 60, -1};
}

MEDIAVIDEOSOURCE VideoSource() {
  MEDIAVIDEOSOURCE source;
  source.token = 31;
  source.value = 0xFFFF;
  source.text = "/dev/video0";
  source.mediaencodings = {MEDIAMODES{"H264", {MEDIAMODE{{1920, 1080}, 1, 30, 100, 8000, 100, -1}}}};
  // Three pairs of codec options and range. Each pair has its own numbers, so exchanging two pairs
  // changes the result.
  source.options = {CodecOptions(1), MEDIARANGE{1, 100, 50}, CodecOptions(7), MEDIARANGE{-1, 2, 3},
                    CodecOptions(9), MEDIARANGE{4, 5, 6}};
  MEDIAVIDEOENCODER encoder{32, "H264", 1920, 1080, 25, 4096, H264CONFIGURATION{1, 2, 0xFF, -7}, MJPGCONFIGURATION{-9}};
  // The first encoder has both optional configurations and this one has neither, which covers the
  // set and the unset state in one list.
  MEDIAVIDEOENCODER bare{33, "JPEG", 640, 480, 5, 512, boost::none, boost::none};
  source.mediavideoencoders = {encoder, bare};
  return source;
}

EVENTACTION EventAction() {
  EVENTACTIONINPUT input;
  input.type = EventActionInputType{3};
  input.text = "on motion";
  // The list numbers do not follow the numbers of the entry types: list1 holds ENTRY3 and list2
  // holds ENTRY1. Each entry has its own letter, "a" to "i" across input and output.
  input.list1 = {EVENTACTIONINPUTENTRY3{1, "a"}};
  input.list2 = {EVENTACTIONINPUTENTRY1{2, -1, "b"}};
  input.list3 = {EVENTACTIONINPUTENTRY2{"chip0", 4, "c"}};
  // list4 and list5 have the same element type, so the compiler would accept them exchanged; only
  // the values 5 "d" and 6 "e" tell them apart.
  input.list4 = {EVENTACTIONINPUTENTRY4{5, "d"}};
  input.list5 = {EVENTACTIONINPUTENTRY4{6, "e"}};
  input.list6 = {EVENTACTIONINPUTENTRY5{7, -8, "f"}};
  EVENTACTIONOUTPUT output;
  output.type = 0xFE;
  output.text = "notify";
  output.tokens1 = {11, 12};
  output.tokens2 = {13};
  output.values = {0xFFFFFFFF, 1};
  output.list1 = {EVENTACTIONOUTPUTENTRY1{"chip1", -2, "g"}};
  output.list2 = {EVENTACTIONOUTPUTENTRY2{14, -3, "h"}};
  output.list3 = {EVENTACTIONOUTPUTENTRY3{15, "i"}};
  return EVENTACTION{51, "Alarm", {input, input}, {output}, true};
}

DISPLAY Display() {
  const DISPLAYLAYOUTPANE pane{1, 2, 3, 0xFFFF, 5, DisplayLayoutPaneState{0xFF}, "ok", 6, 7, 0xFFFFFFFF};
  // The closing 63 repeats the token of the display's one layout.
  return DISPLAY{61, "Wall", "Control room", "10.0.0.20", 3, 62, DisplayConnectionState::Connected,
                 "Connected", {DISPLAYLAYOUT{63, 2, 0xFFFF, {pane, pane}}}, 63};
}

LAYOUT Layout() {
  // The two item lists start empty in the initialiser and are filled by name below, which keeps
  // them from being confused.
  LAYOUTWINDOW window{71, true, true, -1920, 0, 1920, 1080, 1, 2, 3, 4, -1, 6, {}, {}};
  // The 0 after 72 is the track id, which has no wire form in this list; another value would not
  // come back from a round trip. The second list does carry it, hence the 7 there. The 0 after the
  // layout's token 70 is there for the same reason.
  window.items1 = {LAYOUTWINDOWITEM{72, 0, 1, 2, 3, 4}};
  window.items2 = {LAYOUTWINDOWITEM{73, 7, -1, 2, 3, 4}};
  return LAYOUT{70, 0, "Grid", {window}, true};
}

NETWORKINTERFACE NetworkInterface() {
  return NETWORKINTERFACE{81,   "eth0", "00:11:22:33:44:55", true, true, true, true, {"10.0.0.1", "fe80::1"},
                          true, NETWORKINTERFACEADDRESS{"10.0.0.2", 24},   "10.0.0.1",  true, NETWORKINTERFACEADDRESS{"fe80::2", 64},
                          {NETWORKINTERFACEADDRESS{"10.0.0.3", 16}, NETWORKINTERFACEADDRESS{"10.0.0.4", -1}}};
}

SHELLY_DEVICE ShellyDevice() {
  // The last member is set to false, not unset. Code that tests the value instead of its presence
  // would turn it into the unset state of the second output.
  SHELLY_DEVICE_OUTPUT with{1, true, 21.5, false};
  SHELLY_DEVICE_OUTPUT bare{2, true, boost::none, boost::none};
  return SHELLY_DEVICE{91, "mdns", "Gate relay", "10.0.0.40", true, {SHELLY_DEVICE_INPUT{-1, true}}, {with, bare}, 4};
}

}  // namespace

// Builds a new state on each call. Where a list has two elements, the second often covers the
// other case: optionals unset, inner lists empty or a text left blank.
SUBSCRIBEPAYLOAD PopulatedPayload() {
  SUBSCRIBEPAYLOAD p;
  p.text1 = "Quarvex NVR";
  // Some texts and numbers name their own place: the reply bodies write "text6" at voffset 6,
  // "text12" at 12 and 44 at 44, so a value that lands in the wrong field can be recognised.
  p.text2 = "text6";
  p.text3 = "x86_64";
  p.value1 = -3;
  p.text4 = "text12";
  // The length is needed because the text has a zero byte in the middle: 4 + 1 + 4 = 9. Without it
  // the string would end after "with".
  p.text5 = std::string("with\0zero", 9);
  p.version = utility::Version(5, 0xFFFFFFFF, 1234);
  p.value2 = 0xFFFFFFFFFFFFFFFF;
  p.texts1 = {"PATH=/usr/bin", ""};
  p.texts2 = {"texts22"};
  // Braces turn a raw number into the enum type without needing a named enumerator, so the full
  // byte 0xFF can be tested as well as 0.
  p.onvifusers = {ONVIFUSER{11, "onvif", ONVIFUserlevel{0}}, ONVIFUSER{12, "operator", ONVIFUserlevel{0xFF}}};
  // The flags alternate between true and false, also across the recordings list, so exchanging two
  // neighbours changes the group.
  GROUP group{12, "Operators", "cn=operators", true, false, true, false, true, false, true, false,
              true, false, true, {1, 2}, false, true, false, true, false, true};
  GROUP everything = group;
  everything.token = 13;
  // Leaves the list empty, which is not the same as missing: the reply bodies drop this very list
  // to get a group that is rejected.
  everything.recordings.clear();
  everything.managenodes = false;
  everything.managedisplays = true;
  p.groups = {group, everything};
  p.users = {USER{13, "alice", 12, {-100123, 4567}}};
  p.files = {FILE{14, "/data/store0.qvx", "/data", 1024, 16777216, true, FileState{0xFF}, FileMonitorState{2}}};
  // The token matches the receiver named by the job source in SampleRecording.
  p.receivers = {RECEIVER{0x4000000000000004, ReceiverMode{0xFF}, "rtsp://10.0.0.10/stream1", true, "admin",
                          "secret", {"transport=tcp", "x"}, ReceiverState{0xFE}}};
  p.recordings = {SampleRecording(0x1000000000000001), SampleRecording(2)};
  // Unset here and set in the first recording, so both states of these optionals are covered.
  p.recordings[1].latitude = boost::none;
  p.recordings[1].longitude = boost::none;
  p.recordings[1].activejob = boost::none;
  p.serverlogmessages = {LOGMESSAGE{1700000000123, Severity::Warning, "Disk nearly full"},
                         LOGMESSAGE{1700000000124, Severity{0xFF}, ""}};
  p.value3 = 0xFFFFFFFF;
  p.layouts = {Layout()};
  p.maps = {MAP{41, "Ground floor", "Building A", "9e107d9d372bb6826bd81d3542a419d6", 2}};
  p.mountpoints = {MOUNTPOINT{15, 1, 8, 1, "/data", "ext4", "/dev/sdb1"}};
  p.value4 = 44;
  p.value5 = 46;
  p.value6 = 0xFFFFFFFF;
  p.value7 = 1700000000000;
  p.latlong = LATLONG{51.5, -0.125};
  p.indices = {INDEX{{56, 0, 0, 0, 0, 0, 0, 0, 0x98, 0x16}}, INDEX{{0xFF, 0xFF}}};
  p.text6 = "/dev/ttyUSB0";
  p.value8 = -1;
  p.text7 = "Fix";
  p.value9 = 604800;
  p.texts3 = {"https://tile.openstreetmap.org/"};
  p.plugins = {PLUGIN{16, "Plates", true, "threshold=3", 5, PluginState{0xFF}, "Running"}};
  p.diskstates = {DISKSTATE{"disk0", "/dev/sdb", SmartStatus{0xFF}}};
  // The second action has no inputs or outputs and a false flag, in contrast to the full one
  // before it.
  p.eventactions = {EventAction(), EVENTACTION{52, "Off", {}, {}, false}};
  p.mqtt = MQTT_DETAILS{"broker.local", 1883, "mqtt", "pw", MQTTState{0xFF}, "Connected"};
  p.value10 = 76;
  p.mediavideosources = {VideoSource()};
  p.mediaprofiles = {MEDIAPROFILE{"profile_1", "Main", 101, 102}};
  p.values1 = {82, 0xFFFF};
  p.text8 = "text84";
  p.displays = {Display()};
  p.values2 = {90};
  p.values3 = {92, 0};
  p.value11 = 94;
  p.value12 = 0xFFFF;
  p.cloudreporting = true;
  // 6ull << 30 is 6442450944, more than 32 bits can hold. The ull suffix makes the shift happen in
  // 64 bits.
  p.list1 = {VALUESANDTEXTS{-1, 8, 6, "GPU-5e2b", "RTX A2000", 6ull << 30}};
  p.list2 = {BYTEANDVALUES{0xFF, 8, -6}};
  p.flag1 = true;
  p.bookmarks = {BOOKMARK{17, "Delivery", {1}, {12}, {13, 14}, 1000, 2000, "Van at gate"}};
  p.apikey = "apikey";
  p.apienabled = true;
  p.apistate = APIState{1};
  p.apistatemessage = "API on";
  p.text9 = "Maintenance at 6";
  p.ldap = LDAP_DETAILS{1, "ldap.local", 636, true, "dc=example,dc=org", "cn=admin", "pw", "uid", "person"};
  // The node holds a complete recording, so the nested recording is covered at a second depth.
  p.nodes = {NODE{61, "10.0.0.30", "nodepw", NodeState{0xFFFF}, "Online", {SampleRecording(3)}}};
  p.dvlaapikey = "dvla";
  p.value13 = 124;
  p.text10 = "text126";
  p.clips = {CLIP{18, "Incident", {1}, 1000, 2000, 9000, 4096, "d41d8cd98f00b204e9800998ecf8427e"}};
  p.list3 = {TEXTANDFLOATS{19, 1, "Zone", {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 7.5f}};
  p.flag2 = true;
  p.chips = {IOCHIP{"chip0", {IOCHIPLINE{1, "door"}}, {IOCHIPINPUT{1, -1, 0, 1}}, {IOCHIPOUTPUT{2, 1, 1, 0}}}};
  p.iostate = IOState{0xFF};
  p.iostatemessage = "I/O ready";
  p.list4 = {BYTEANDTEXT{0xFF, "/var/log/quarvex"}};
  p.shellydevices = {ShellyDevice()};
  p.rtmpoutputs = {RTMPOUTPUT{20, "Stream out", 1, "rtmp://live.example.org/app", "key", RTMPOutputState{0xFFFF},
                              "Streaming"}};
  p.telegrambottoken = "bot:token";
  p.networkinterfaces = {NetworkInterface()};
  p.schedules = {SCHEDULE{71, "Office hours", {false, true, true, false}, true}};
  p.smtpservers = {SMTPSERVER{91, "Mail", "smtp.example.org", 587, "mailer", "pw", "nvr@example.org", "NVR"}};
  return p;
}

}  // namespace quarvex::client::testing
