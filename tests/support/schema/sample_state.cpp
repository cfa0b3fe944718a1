/*
 * Builds a sample server state as FlatBuffers bytes, and folds a state or a single recording into
 * a 64-bit hash by reading its fields. The building half works from the leaves up: small helpers
 * turn literals into offsets, the Build functions return finished tables, and one long positional
 * call joins them under the root. The reading half works from the root down, choosing an overload
 * by field type and mixing what it reads into one running hash, so both the values and the reading
 * order decide the result. The halves share no list of fields: a new schema field has to be added
 * to each by hand. Neither walking function verifies the buffer, so callers must pass a table from
 * a valid one that stays alive during the call.
 */
#include "support/schema/sample_state.h"

#include <bit>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "client/schema/body_builder.h"
#include "client/schema/state_generated.h"

namespace quarvex::schema::testing {
namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// Small shorthands so that each table below reads as one Create call.
class Make {
 public:
  explicit Make(FlatBufferBuilder& b) : b_(b) {}
  // Copies by length, so `text` needs no terminating zero. An empty text still makes a string of
  // length 0, which a reader sees as present, unlike a field left out with offset 0.
  Offset<flatbuffers::String> S(std::string_view text) { return b_.CreateString(text.data(), text.size()); }
  template <typename T>
  Offset<flatbuffers::Vector<T>> V(std::initializer_list<T> values) {
    // Callers spell out T, as in V<uint64_t>({31}): from plain literals it would be deduced as
    // int, and the vector's type would not match the schema's field.
    return b_.CreateVector(values.begin(), values.size());
  }
  template <typename T>
  Offset<flatbuffers::Vector<Offset<T>>> One(Offset<T> element) {
    // Takes the address of its own parameter, which is fine because CreateVector has copied the
    // offset by the time it returns.
    return b_.CreateVector(&element, 1);
  }
  template <typename T>
  Offset<flatbuffers::Vector<const T*>> Structs(std::initializer_list<T> values) {
    // Structs lie inline in the vector, without offsets, so they need no earlier Create call and
    // their bytes are copied here.
    return b_.CreateVectorOfStructs(values.begin(), values.size());
  }
  Offset<flatbuffers::Vector<Offset<flatbuffers::String>>> Texts(std::initializer_list<std::string_view> texts) {
    // The strings are written first and only their offsets are gathered, because no string may be
    // created once the vector has been started.
    std::vector<Offset<flatbuffers::String>> offsets;
    for (auto t : texts) offsets.push_back(S(t));
    return b_.CreateVector(offsets);
  }

 private:
  // A reference with no other state, so several Make objects can work on one builder in turn. The
  // builder must outlive them.
  FlatBufferBuilder& b_;
};

// The offset returned by this and the other Build functions has meaning only in the builder passed
// in, and they must be called while no table or vector is under construction there.
Offset<quarvex::Layout> BuildLayout(FlatBufferBuilder& b) {
  Make m(b);
  // On the 4 by 4 grid the map view covers columns 0 and 1 and the recording view columns 2 and 3,
  // both in rows 0 and 1, so they touch without overlapping. Token 41 is that of the map in
  // BuildSampleSubscribeResponse.
  auto map_view = quarvex::CreateLayoutView(b, 41, 0, 0, 2, 2, 0);
  auto recording_view = quarvex::CreateLayoutView(b, kRecordingToken, 2, 0, 2, 2, kTrackId);
  // The screen's x of -1920 is negative on purpose of coverage: an unsigned 32-bit read would give
  // 4294965376.
  auto window = quarvex::CreateLayoutWindow(b, 40, true, false, -1920, 0, 1920, 1080, 10, 20, 1600, 900, 4, 4,
                                            m.One(map_view), m.One(recording_view));
  return quarvex::CreateLayout(b, 39, m.S("Entrance"), m.One(window), false);
}

// Its references name objects that BuildSampleSubscribeResponse creates: chip0, node 61, schedule
// 71, Shelly device 81 and SMTP server 91. Change a token in both places, or the sample no longer
// refers to itself consistently.
Offset<quarvex::EventAction> BuildEventAction(FlatBufferBuilder& b) {
  Make m(b);
  auto input = quarvex::CreateEventActionInput(
      b, 3, m.One(quarvex::CreateEventActionInputRecordingTrack(b, kTrackId, m.S("motion"), 0)),
      m.One(quarvex::CreateEventActionInputRecording(b, kRecordingToken, m.S("any"))), m.S("input"),
      m.One(quarvex::CreateEventActionInputIO(b, m.S("chip0"), 1, m.S("rising"))),
      m.One(quarvex::CreateEventActionInputNode(b, 61, m.S("offline"))),
      m.One(quarvex::CreateEventActionInputSchedule(b, 71, m.S("on"))),
      m.One(quarvex::CreateEventActionInputShellyDevice(b, 81, 0, m.S("pressed"))));
  auto output = quarvex::CreateEventActionOutput(
      b, 2, m.S("output"), m.V<uint64_t>({31}), m.V<uint32_t>({kTrackId}), m.V<uint64_t>({kRecordingToken}),
      m.One(quarvex::CreateEventActionOutputIO(b, m.S("chip0"), 2, m.S("pulse"))),
      m.One(quarvex::CreateEventActionOutputShellyDevice(b, 81, 1, m.S("on"))),
      m.One(quarvex::CreateEventActionOutputSMTPServer(b, 91, m.S("alarm@example.org"))));
  return quarvex::CreateEventAction(b, 51, m.S("Door alarm"), m.One(input), m.One(output), false);
}

// Source token 101 and encoder token 102 are the ones that the media profile in
// BuildSampleSubscribeResponse names.
Offset<quarvex::MediaVideoSource> BuildMediaVideoSource(FlatBufferBuilder& b) {
  Make m(b);
  auto dimensions = quarvex::CreateMediaDimensions(b, 1920, 1080);
  // The bit rate runs from 256 to 8192 in steps of 256, and the current 4096 lies on a step. The
  // encoder below uses the same 4096, and its 25 frames per second fall within 1 to 30.
  auto resolution = quarvex::CreateMediaResolution(b, dimensions, 1, 30, 256, 8192, 256, 4096);
  auto encoding = quarvex::CreateMediaEncoding(b, m.S("H264"), m.One(resolution));
  // `base` keeps the three option sets apart: 1 gives coding mode 1, profile 2 and level 3; 4
  // gives 4, 5 and 6; 7 gives 7, 8 and 9. A reader that takes one set for another therefore gets
  // different numbers. The lists and the GOV lengths are the same in all three. The casts are
  // there because base + 1 is an int.
  auto options = [&](int8_t base) {
    return quarvex::CreateH264Options(b, base, m.V<int8_t>({0, 1}), int8_t(base + 1), m.V<int8_t>({1, 2}),
                                      int8_t(base + 2), m.V<int8_t>({30, 31}), 1, 250, 50);
  };
  auto h264 = options(1);
  // The ranges too differ in each number: minimum 1, 2, 3, maximum 100, 200, 300, value 80, 20,
  // 30.
  auto quality = quarvex::CreateRange(b, 1, 100, 80);
  auto second = options(4);
  auto range2 = quarvex::CreateRange(b, 2, 200, 20);
  auto third = options(7);
  auto range3 = quarvex::CreateRange(b, 3, 300, 30);
  auto limits = quarvex::CreateMediaVideoSourceOptions(b, h264, quality, second, range2, third, range3);
  // The encoder's H.264 numbers 1, 2, 3 and 50 repeat the current values of options(1), and its
  // MJPG quality of 80 is the value of the first range.
  auto encoder = quarvex::CreateMediaVideoEncoder(b, 102, m.S("H264"), 1920, 1080, 25, 4096,
                                                  quarvex::CreateH264Configuration(b, 1, 2, 3, 50),
                                                  quarvex::CreateMJPGConfiguration(b, 80));
  return quarvex::CreateMediaVideoSource(b, 101, 1, m.S("/dev/video0"), m.One(encoding), limits, m.One(encoder));
}

// The tables are made from the inside out: pane 113, layout 112, state 111, display 110.
Offset<quarvex::Display> BuildDisplay(FlatBufferBuilder& b) {
  Make m(b);
  // 960 by 540 at the origin is the upper left quarter of the 1920 by 1080 layout.
  auto pane = quarvex::CreateDisplayLayoutPane(b, 113, 0, 0, 960, 540, 1, m.S("playing"), 114, kRecordingToken,
                                               kTrackId);
  auto layout = quarvex::CreateDisplayLayout(b, 112, 1920, 1080, m.One(pane));
  // The last argument is the active layout's token and must equal the token of a layout in the
  // list, here 112.
  auto state = quarvex::CreateDisplayState(b, 111, 1, m.S("Connected"), m.One(layout), 112);
  return quarvex::CreateDisplay(b, 110, m.S("Lobby screen"), m.S("Lobby"), m.S("10.0.0.20"), 3, state);
}

}  // namespace

// Used both inside the whole sample state and as the one entry of the GetRecordings reply. The
// layout, event action, display, bookmark, clip and RTMP output refer to it by kRecordingToken,
// and some of them also to its track by kTrackId.
Offset<quarvex::Recording> BuildSampleRecording(FlatBufferBuilder& b) {
  Make m(b);
  // The parameters asked for and those active differ, one text against two, so exchanging the
  // lists shows. The error between them is present but empty. Cut to 32 bits the token would read
  // as 5.
  auto source_track = quarvex::CreateRecordingJobSourceTrack(b, 0x5000000000000005, kTrackId,
                                                             m.Texts({"profile=main"}), 1, m.S(""),
                                                             m.Texts({"profile=main", "fps=25"}));
  // kReceiverToken ties this source to the receiver in the sample state.
  auto source = quarvex::CreateRecordingJobSource(b, kJobSourceToken, 1, kReceiverToken, m.One(source_track));
  auto job = quarvex::CreateRecordingJob(b, kJobToken, m.S("Continuous"), true, 10, m.One(source), 2);
  // The time 1700000000000 needs 41 bits, so a 32-bit read changes it.
  auto codec = quarvex::CreateCodecIndex(b, 1, 4, m.S("sprop-parameter-sets=Z0IAKeKQ"), 1700000000000);
  // The index entries rise by 100 and 4096: (100, 4096), (200, 8192). The snapshot pair, 300 and
  // 12288, is the next step of the same series, and the last vector repeats it.
  auto track = quarvex::CreateRecordingTrack(
      b, kTrackId, m.S("video"), 0, m.S("Main stream"), false, true, false, 1000, m.V<uint64_t>({21, 22}),
      m.Structs({quarvex::Index(100, 4096), quarvex::Index(200, 8192)}), m.One(codec), 300, 12288,
      m.Structs({quarvex::DataSnapshot(300, 12288)}), true, 5, 10, 0);
  // A number wrapped in a struct and passed by pointer, so that absence (a null pointer) differs
  // from a stored 0. It has to live until CreateRecording has copied it, as has the position.
  const quarvex::OptionalUInt64 active_job(kActiveJob);
  const quarvex::LatLong position(51.5, -0.125);
  // The fractions are sums of powers of two, such as 0.125 and 2.5, so they are exact in a float
  // and stay the same when widened to double. Tests can compare them for equality.
  return quarvex::CreateRecording(b, kRecordingToken, m.S("cam-01"), m.S("Front door"), m.S("Building A"),
                                  m.S("Door camera"), m.S("rtsp://10.0.0.10/stream1"), m.S("video"),
                                  86400, m.One(job), m.One(track), &active_job, 9, true, false, 90.0,
                                  &position, 1, true, 0.5f, 0.25f, 0.125f, 1.5f, 2.5f, 3.5f, 0);
}

// The locals are offsets into `b`, and the parts come before the response because its table cannot
// be open while they are written. Objects refer to each other by literal tokens, so changing one
// means searching this file for its other uses.
std::vector<uint8_t> BuildSampleSubscribeResponse() {
  BodyBuilder b;
  Make m(b);
  auto onvif_user = quarvex::CreateONVIFUser(b, 11, m.S("onvif"), 2);
  // Token 12 is the group of the user below and appears in the bookmark's group list. The flags
  // mix true and false, so reading a different flag changes the value in many places.
  auto group = quarvex::CreateGroup(b, 12, m.S("Operators"), true, true, false, m.V<uint64_t>({kRecordingToken}),
                                    true, false, false, false, true, false, true, m.S("cn=operators"), false,
                                    true, true, false, false, true, true);
  // One Telegram id is negative, which is why the list is int64_t: read unsigned, -100123 would
  // become a huge number.
  auto user = quarvex::CreateUser(b, 13, m.S("alice"), 12, m.V<int64_t>({-100123, 4567}));
  // 1024 chunks of 16777216 make 17179869184, which is 2 to the 34th, so a total computed in 32
  // bits overflows.
  auto file = quarvex::CreateFile(b, 14, m.S("/data/store0.qvx"), m.S("/data"), 1024, 16777216, true, 1, 2);
  auto receiver = quarvex::CreateReceiver(b, kReceiverToken, 1, m.S("rtsp://10.0.0.10/stream1"), false,
                                          m.S("admin"), m.S("secret"), m.Texts({"transport=tcp"}), 3);
  auto recording = BuildSampleRecording(b);
  auto log = quarvex::CreateLogMessage(b, 1700000000123, 3, m.S("Disk nearly full"));
  auto map = quarvex::CreateMap(b, 41, m.S("Ground floor"), m.S("Building A"), m.S("9e107d9d372bb6826bd81d3542a419d6"), 2);
  auto mount = quarvex::CreateMountPoint(b, 15, 1, 8, 1, m.S("/data"), m.S("ext4"), m.S("/dev/sdb1"));
  auto layout = BuildLayout(b);
  const quarvex::SubscribeResponseEntry56 entry56(56, 5656);
  auto plugin = quarvex::CreatePlugin(b, 16, m.S("Plates"), true, m.S("threshold=3"), 5, 1, m.S("Running"));
  auto disk = quarvex::CreateDiskState(b, m.S("disk0"), m.S("/dev/sdb"), 1);
  auto event_action = BuildEventAction(b);
  auto mqtt = quarvex::CreateMQTTDetails(b, m.S("broker.local"), 1883, m.S("mqtt"), m.S("pw"), 2, m.S("Connected"));
  auto video_source = BuildMediaVideoSource(b);
  auto profile = quarvex::CreateMediaProfile(b, m.S("profile_1"), m.S("Main"), 101, 102);
  auto display = BuildDisplay(b);
  // The ull suffix matters: 6 << 30 does not fit an int, while 6ull << 30 is 6442450944. That
  // value also needs more than 32 bits when read.
  auto cuda = quarvex::CreateSubscribeResponseEntry100(b, 0, 8, 6, m.S("GPU-5e2b"), m.S("RTX A2000"), 6ull << 30);
  auto entry102 = quarvex::CreateSubscribeResponseEntry102(b, 1, 8, 6);
  // Group 12 and user 13 are the ones created above.
  auto bookmark = quarvex::CreateBookmark(b, 17, m.S("Delivery"), m.V<uint64_t>({kRecordingToken}),
                                          m.V<uint64_t>({12}), m.V<uint64_t>({13}), 1000, 2000, m.S("Van at gate"));
  auto ldap = quarvex::CreateLDAPDetails(b, true, m.S("ldap.local"), 636, true, m.S("dc=example,dc=org"),
                                         m.S("cn=admin"), m.S("pw"), m.S("uid"), m.S("person"));
  // With every field a client needs, so that a decoder of the whole state gets past the nodes.
  auto node_recording = quarvex::CreateRecording(
      b, 0x1000000000000002, m.S("node-cam"), m.S("Remote"), m.S(""), m.S(""), m.S(""), m.S("video"), 0,
      b.CreateVector(std::vector<Offset<quarvex::RecordingJob>>{}),
      b.CreateVector(std::vector<Offset<quarvex::RecordingTrack>>{}));
  // The jobs and tracks of the node's recording are vectors of length 0, so they read as present
  // and empty, not as null. Token 61 is the node named by the schedule, the SMTP server and the
  // event action.
  auto node = quarvex::CreateNode(b, 61, m.S("10.0.0.30"), m.S("nodepw"), 2, m.S("Online"), m.One(node_recording));
  auto clip = quarvex::CreateClip(b, 18, m.S("Incident"), m.V<uint64_t>({kRecordingToken}), 1000, 2000, 9000, 4096,
                                  m.S("d41d8cd98f00b204e9800998ecf8427e"));
  // After the name come the numbers 1 to 7 in order, so a field read one place off shows at once.
  auto entry130 = quarvex::CreateSubscribeResponseEntry130(b, 19, true, m.S("Zone"), 1, 2, 3, 4, 5, 6, 7);
  // The input has default false and value true, the output the reverse, so a reader that confuses
  // default with value is noticed on both.
  auto chip = quarvex::CreateChip(b, m.S("chip0"), m.One(quarvex::CreateLine(b, 1, m.S("door"))),
                                  m.One(quarvex::CreateInputLine(b, 1, 1, false, true)),
                                  m.One(quarvex::CreateOutputLine(b, 2, 1, true, false)));
  auto entry140 = quarvex::CreateSubscribeResponseEntry140(b, 1, m.S("/var/log/quarvex"));
  // Optional values travel as pointers to structs, like the recording's active job. Both must stay
  // alive until CreateShellyDeviceOutput has run.
  const quarvex::OptionalFloat temperature(41.5f);
  const quarvex::OptionalBool override_on(true);
  auto shelly = quarvex::CreateShellyDevice(b, 81, m.S("mdns"), m.S("Gate relay"), m.S("10.0.0.40"), true,
                                            m.One(quarvex::CreateShellyDeviceInput(b, 0, true)),
                                            m.One(quarvex::CreateShellyDeviceOutput(b, 1, true, &temperature, &override_on)),
                                            4);
  auto rtmp = quarvex::CreateRTMPOutput(b, 20, m.S("Stream out"), kRecordingToken, m.S("rtmp://live.example.org/app"),
                                        m.S("key"), 1, m.S("Streaming"));
  // Two calls write two separate tables with equal content, one for the IPv4 field and one for the
  // address list, instead of one table referred to twice.
  auto address = [&] { return quarvex::CreateNetworkInterfaceAddress(b, m.S("10.0.0.2"), 24); };
  auto ipv4 = address();
  auto ipv6 = quarvex::CreateNetworkInterfaceAddress(b, m.S("fe80::1"), 64);
  auto all = address();
  auto nic = quarvex::CreateNetworkInterface(b, 21, m.S("eth0"), m.S("00:11:22:33:44:55"), true, false, true, true,
                                             m.Texts({"10.0.0.1"}), false, ipv4, m.S(""), true, ipv6, m.One(all));
  // The schedule's own token, 71, comes first and the node's, 61, second; the SMTP server follows
  // the same order with 91 and 61.
  auto schedule = quarvex::CreateSchedule(b, 71, 61, m.S("Office hours"), m.V<uint8_t>({0, 1, 1, 0}), true);
  auto smtp = quarvex::CreateSMTPServer(b, 91, 61, m.S("Mail"), m.S("smtp.example.org"), 587, m.S("mailer"),
                                        m.S("pw"), m.S("nvr@example.org"), m.S("NVR"));
  const quarvex::Version version(5, 2, 1234);
  const quarvex::LatLong position(51.5, -0.125);

  // The arguments are positional and neighbours often have the same type, so the compiler does not
  // catch an exchange. Most fields whose accessor ends in a number carry that number as their
  // value: value44 is 44, text6 is "text6", numbers82 holds 82. A shifted argument therefore shows
  // when read. Insert new fields at their place in the schema order.
  auto response = quarvex::CreateSubscribeResponse(
      b, m.S("Quarvex NVR"), m.S("text6"), m.S("x86_64"), 3, m.S("text12"), m.S("text14"), &version,
      0x0123456789abcdef, m.Texts({"PATH=/usr/bin"}), m.Texts({"texts22"}), m.One(onvif_user), m.One(group),
      m.One(user), m.One(file), m.One(receiver), m.One(recording), m.One(log), m.One(map), m.One(mount), 44, 46, 48,
      m.One(layout), 1700000000000, &position, m.Structs({entry56}), m.S("/dev/ttyUSB0"), 1, m.S("Fix"), 604800,
      m.Texts({"https://tile.openstreetmap.org/"}), m.One(plugin), m.One(disk), m.One(event_action), mqtt, 76,
      m.One(video_source), m.One(profile), m.V<uint16_t>({82}), m.S("text84"), m.One(display), m.V<uint16_t>({90}),
      m.V<uint16_t>({92}), 94, 96, true, m.One(cuda), m.One(entry102), true, m.One(bookmark), m.S("apikey"), true,
      0, m.S("API off"), m.S("Maintenance at 6"), ldap, m.One(node), m.S("text122"), 124, m.S("dvla"), m.One(clip),
      m.One(entry130), true, m.One(chip), 1, m.S("I/O ready"), m.One(entry140), m.One(shelly), m.One(rtmp),
      m.S("bot:token"), m.One(nic), m.One(schedule), m.One(smtp));
  auto bytes = b.FinishBody(response);
  // The vector returned owns its own copy of the bytes, so it does not depend on `b`, which is
  // destroyed here.
  return {bytes.begin(), bytes.end()};
}

namespace {

// FNV-1a over every value read. With CopyStrings, a text is copied out (as a reader that
// keeps it would) and only its length and last byte are mixed in.
template <bool CopyStrings = false>
class Walker {
 public:
  // The hash is not reset between walks: a second Walk on the same object continues from the
  // first. The functions at the end therefore make a new walker for each call.
  uint64_t Result() const { return hash_; }

  // The constraint keeps pointers out: a table pointer handed to Add by mistake fails to compile
  // and is not hashed as an address or a bool.
  template <typename T>
    requires std::is_arithmetic_v<T>
  void Add(T v) {
    if constexpr (std::is_floating_point_v<T>) {
      // Widening float to double is exact, so 0.5f and 0.5 mix the same bits.
      Mix(std::bit_cast<uint64_t>(double(v)));
    } else {
      // Negative numbers are sign-extended, so -1 mixes the same 64 bits whether the field is
      // int8_t or int64_t; true mixes as 1.
      Mix(uint64_t(v));
    }
  }
  void Add(const flatbuffers::String* s) {
    // A null text mixes one zero, which still changes the hash. When reading by character, an
    // empty text mixes nothing, so null and empty differ.
    if (!s) return Add(uint64_t{0});
    if constexpr (CopyStrings) {
      // The size is passed along, so a zero byte inside the text does not cut the copy short.
      const std::string copy(s->c_str(), s->size());
      // For "fps=25" this mixes 6 ^ 53 = 51: the length and the code of the last character, '5'.
      // Using both makes the result depend on the copy. An empty text mixes 0 here, the same as a
      // null one, and the check keeps back() from being called on it.
      Add(uint64_t(copy.size()) ^ (copy.empty() ? 0 : uint64_t(uint8_t(copy.back()))));
    } else {
      // Without the step through uint8_t, a byte of 0x80 or more would be sign-extended where char
      // is signed, and the hash would differ between platforms.
      for (char c : s->string_view()) Add(uint64_t(uint8_t(c)));
    }
  }
  // Takes vectors of numbers and of inline structs. A null vector mixes one zero, an empty one
  // nothing.
  template <typename T>
  void Add(const flatbuffers::Vector<T>* v) {
    if (!v) return Add(uint64_t{0});
    for (auto e : *v) {
      // Iterating gives a number by value but a struct as a pointer, so the element's type decides
      // between Add and Walk.
      if constexpr (std::is_arithmetic_v<decltype(e)>) {
        Add(e);
      } else {
        Walk(*e);  // an inline struct
      }
    }
  }
  // The more specialised overload, chosen for vectors of tables and of strings. It calls Walk,
  // whose bodies call Add again, and so the walk descends through nested lists.
  template <typename T>
  void Add(const flatbuffers::Vector<flatbuffers::Offset<T>>* v) {
    if (!v) return Add(uint64_t{0});
    // The elements need no null check: a FlatBuffers vector has no way to mark an element as
    // absent.
    for (const T* e : *v) Walk(*e);
  }
  // For a field that holds a single table. An absent one mixes nothing, unlike a null text or
  // vector, which mixes a zero.
  template <typename T>
  void AddTable(const T* t) {
    if (t) Walk(*t);
  }

  // Lets a vector of strings go through the same code as a vector of tables.
  void Walk(const flatbuffers::String& s) { Add(&s); }
  // The comma operator runs its operands left to right, so the mixing order is fixed, which
  // separate function arguments would not give. In this and the other Walk overloads, reordering
  // the fields changes the hash even when the data is the same.
  void Walk(const quarvex::LogMessage& t) {
    Add(t.time()), Add(t.severity()), Add(t.message());
  }
  void Walk(const quarvex::ONVIFUser& t) { Add(t.token()), Add(t.username()), Add(t.onvifuserlevel()); }
  void Walk(const quarvex::Group& t) {
    Add(t.token()), Add(t.name()), Add(t.manageusers()), Add(t.managerecordings()), Add(t.allrecordings());
    Add(t.recordings()), Add(t.managemaps()), Add(t.managedevice()), Add(t.manageplugins()), Add(t.reboot());
    Add(t.manageeventactions()), Add(t.managemedia()), Add(t.managedisplays()), Add(t.ldapgroupname());
    Add(t.managenodes()), Add(t.manageio()), Add(t.manageshellydevices()), Add(t.managertmpoutputs());
    Add(t.managenetworkinterfaces()), Add(t.manageschedules()), Add(t.managesmtpservers());
  }
  void Walk(const quarvex::User& t) { Add(t.token()), Add(t.username()), Add(t.group()), Add(t.telegramids()); }
  void Walk(const quarvex::File& t) {
    Add(t.token()), Add(t.path()), Add(t.mountpoint()), Add(t.numchunks()), Add(t.chunksize());
    Add(t.automount()), Add(t.state()), Add(t.monitorstate());
  }
  void Walk(const quarvex::Receiver& t) {
    Add(t.token()), Add(t.mode()), Add(t.mediauri()), Add(t.autocreated()), Add(t.username());
    Add(t.password()), Add(t.parameters()), Add(t.state());
  }
  void Walk(const quarvex::RecordingJobSourceTrack& t) {
    Add(t.token()), Add(t.recordingtrackid()), Add(t.parameters()), Add(t.state()), Add(t.error());
    Add(t.activeparameters());
  }
  // The tracks go through the vector overload, which walks each one; job, source and track are
  // reached this way from the recording.
  void Walk(const quarvex::RecordingJobSource& t) {
    Add(t.token()), Add(t.option1()), Add(t.receivertoken()), Add(t.tracks());
  }
  void Walk(const quarvex::RecordingJob& t) {
    Add(t.token()), Add(t.name()), Add(t.enabled()), Add(t.priority()), Add(t.sources()), Add(t.state());
  }
  void Walk(const quarvex::CodecIndex& t) {
    Add(t.id()), Add(t.codec()), Add(t.parameters()), Add(t.timestamp());
  }
  // Index and the next two are structs stored inline, reached through the number-or-struct vector
  // overload.
  void Walk(const quarvex::Index& t) { Add(t.first()), Add(t.second()); }
  void Walk(const quarvex::DataSnapshot& t) { Add(t.first()), Add(t.second()); }
  void Walk(const quarvex::SubscribeResponseEntry56& t) { Add(t.first()), Add(t.second()); }
  void Walk(const quarvex::RecordingTrack& t) {
    Add(t.id()), Add(t.token()), Add(t.tracktype()), Add(t.description()), Add(t.fixedfiles());
    Add(t.digitalsigning()), Add(t.encrypt()), Add(t.flushfrequency()), Add(t.files()), Add(t.indices());
    Add(t.codecindices()), Add(t.snapshotfirst()), Add(t.snapshotsecond()), Add(t.totaltrackdata());
    Add(t.recordonevent()), Add(t.preeventtimerecordonevent()), Add(t.posteventtimerecordonevent());
    Add(t.nodetoken());
  }
  void Walk(const quarvex::Recording& t) {
    Add(t.token()), Add(t.sourceid()), Add(t.name()), Add(t.location()), Add(t.description()), Add(t.address());
    Add(t.content()), Add(t.retentiontime()), Add(t.jobs()), Add(t.tracks());
    // An absent active job mixes 0, the same as a stored 0, so the number of mixed values stays
    // equal either way.
    Add(t.activejob() ? t.activejob()->value() : 0), Add(t.option1()), Add(t.adaptivestreaming());
    Add(t.relativelocation()), Add(t.orientation()), Add(t.latlong());
    Add(t.type()), Add(t.option2()), Add(t.option3()), Add(t.option4()), Add(t.option5());
    Add(t.option6()), Add(t.option7()), Add(t.option8()), Add(t.nodetoken());
  }
  // An Add overload and not a Walk, so that the optional position reads like any other field at
  // its two call sites. The comma keeps both coordinates under the `if`; an absent position mixes
  // nothing.
  void Add(const quarvex::LatLong* p) {
    if (p) Add(p->latitude()), Add(p->longitude());
  }
  void Walk(const quarvex::Map& t) {
    Add(t.token()), Add(t.name()), Add(t.location()), Add(t.md5()), Add(t.guiorder());
  }
  void Walk(const quarvex::MountPoint& t) {
    Add(t.id()), Add(t.parentid()), Add(t.majorstdev()), Add(t.minorstdev()), Add(t.path()), Add(t.type());
    Add(t.source());
  }
  void Walk(const quarvex::LayoutView& t) {
    Add(t.token()), Add(t.x()), Add(t.y()), Add(t.width()), Add(t.height()), Add(t.trackid());
  }
  void Walk(const quarvex::LayoutWindow& t) {
    Add(t.token()), Add(t.mainwindow()), Add(t.maximized()), Add(t.screenx()), Add(t.screeny());
    Add(t.screenwidth()), Add(t.screenheight()), Add(t.x()), Add(t.y());
    Add(t.width()), Add(t.height()), Add(t.gridwidth()), Add(t.gridheight()), Add(t.maps());
    Add(t.recordings());
  }
  void Walk(const quarvex::Layout& t) { Add(t.token()), Add(t.name()), Add(t.windows()), Add(t.hidden()); }
  void Walk(const quarvex::Plugin& t) {
    Add(t.token()), Add(t.name()), Add(t.enabled()), Add(t.parameters()), Add(t.priority()), Add(t.state());
    Add(t.statemessage());
  }
  void Walk(const quarvex::DiskState& t) { Add(t.id()), Add(t.device()), Add(t.smartstatus()); }
  void Walk(const quarvex::EventActionInputRecordingTrack& t) {
    Add(t.recordingtrackid()), Add(t.parameters()), Add(t.nodetoken());
  }
  void Walk(const quarvex::EventActionInputRecording& t) { Add(t.recordingtoken()), Add(t.parameters()); }
  void Walk(const quarvex::EventActionInputIO& t) { Add(t.chipname()), Add(t.line()), Add(t.parameters()); }
  void Walk(const quarvex::EventActionInputNode& t) { Add(t.nodetoken()), Add(t.parameters()); }
  void Walk(const quarvex::EventActionInputSchedule& t) { Add(t.scheduletoken()), Add(t.parameters()); }
  void Walk(const quarvex::EventActionInputShellyDevice& t) {
    Add(t.shellydevicetoken()), Add(t.input()), Add(t.parameters());
  }
  void Walk(const quarvex::EventActionOutputIO& t) { Add(t.chipname()), Add(t.line()), Add(t.parameters()); }
  void Walk(const quarvex::EventActionOutputShellyDevice& t) {
    Add(t.shellydevicetoken()), Add(t.output()), Add(t.parameters());
  }
  void Walk(const quarvex::EventActionOutputSMTPServer& t) { Add(t.smtpservertoken()), Add(t.parameters()); }
  // Six of these fields are lists of tables, so one input can bring in a whole subtree between its
  // type and the next input.
  void Walk(const quarvex::EventActionInput& t) {
    Add(t.type()), Add(t.recordingtracks()), Add(t.recordings()), Add(t.parameters()), Add(t.ioinputs());
    Add(t.nodes()), Add(t.schedules()), Add(t.shellyinputs());
  }
  void Walk(const quarvex::EventActionOutput& t) {
    Add(t.type()), Add(t.parameters()), Add(t.usertokens()), Add(t.recordingtrackids());
    Add(t.recordingtokens()), Add(t.iooutputs()), Add(t.shellyoutputs()), Add(t.smtpservers());
  }
  void Walk(const quarvex::EventAction& t) {
    Add(t.token()), Add(t.name()), Add(t.eventactioninputs()), Add(t.eventactionoutputs()), Add(t.enabled());
  }
  void Walk(const quarvex::MQTTDetails& t) {
    Add(t.hostname()), Add(t.port()), Add(t.username()), Add(t.password()), Add(t.state());
    Add(t.statemessage());
  }
  void Walk(const quarvex::MediaDimensions& t) { Add(t.width()), Add(t.height()); }
  void Walk(const quarvex::MediaResolution& t) {
    // The dimensions are a single table, for which Add has no overload; AddTable also takes care
    // of its absence.
    AddTable(t.dimensions()), Add(t.minframerate()), Add(t.maxframerate()), Add(t.minbitrate());
    Add(t.maxbitrate()), Add(t.bitratestep()), Add(t.bitrate());
  }
  void Walk(const quarvex::MediaEncoding& t) { Add(t.encoding()), Add(t.resolutions()); }
  void Walk(const quarvex::H264Options& t) {
    Add(t.codingmode()), Add(t.codingmodes()), Add(t.profile()), Add(t.profiles());
    Add(t.level()), Add(t.levels()), Add(t.govlengthmin()), Add(t.govlengthmax()), Add(t.govlength());
  }
  void Walk(const quarvex::Range& t) { Add(t.min()), Add(t.max()), Add(t.value()); }
  // The three option sets and ranges are visited in pairs, in the order in which
  // BuildMediaVideoSource passes them.
  void Walk(const quarvex::MediaVideoSourceOptions& t) {
    AddTable(t.h264options()), AddTable(t.mjpgquality()), AddTable(t.options2()), AddTable(t.range2());
    AddTable(t.options3()), AddTable(t.range3());
  }
  void Walk(const quarvex::H264Configuration& t) {
    Add(t.h264codingmode()), Add(t.h264profile()), Add(t.h264level());
    Add(t.h264govlength());
  }
  void Walk(const quarvex::MJPGConfiguration& t) { Add(t.quality()); }
  void Walk(const quarvex::MediaVideoEncoder& t) {
    Add(t.token()), Add(t.encodingname()), Add(t.width()), Add(t.height()), Add(t.framerate()), Add(t.bitrate());
    AddTable(t.h264configuration()), AddTable(t.mjpgconfiguration());
  }
  void Walk(const quarvex::MediaVideoSource& t) {
    Add(t.token()), Add(t.type()), Add(t.path()), Add(t.formats()), AddTable(t.limits()), Add(t.encoders());
  }
  void Walk(const quarvex::MediaProfile& t) {
    Add(t.token()), Add(t.name()), Add(t.mediavideosourcetoken()), Add(t.mediavideoencodertoken());
  }
  void Walk(const quarvex::DisplayLayoutPane& t) {
    Add(t.token()), Add(t.x()), Add(t.y()), Add(t.width()), Add(t.height()), Add(t.state());
    Add(t.statemessage()), Add(t.identifier()), Add(t.recordingtoken()), Add(t.recordingtrackid());
  }
  void Walk(const quarvex::DisplayLayout& t) { Add(t.token()), Add(t.width()), Add(t.height()), Add(t.panes()); }
  void Walk(const quarvex::DisplayState& t) {
    Add(t.identifier()), Add(t.state()), Add(t.statemessage()), Add(t.layouts()), Add(t.activelayouttoken());
  }
  void Walk(const quarvex::Display& t) {
    Add(t.token()), Add(t.name()), Add(t.location()), Add(t.address()), Add(t.guiorder()), AddTable(t.state());
  }
  void Walk(const quarvex::SubscribeResponseEntry100& t) {
    Add(t.device()), Add(t.computecapabilitymajor()), Add(t.computecapabilityminor());
    Add(t.uuid()), Add(t.name()), Add(t.totalmemory());
  }
  void Walk(const quarvex::SubscribeResponseEntry102& t) {
    Add(t.kind()), Add(t.computecapabilitymajor()), Add(t.computecapabilityminor());
  }
  void Walk(const quarvex::Bookmark& t) {
    Add(t.id()), Add(t.title()), Add(t.recordingtokens()), Add(t.grouptokens()), Add(t.usertokens());
    Add(t.starttime()), Add(t.endtime()), Add(t.message());
  }
  void Walk(const quarvex::LDAPDetails& t) {
    Add(t.enabled()), Add(t.hostname()), Add(t.port()), Add(t.ssl()), Add(t.basedn()), Add(t.managerdn());
    Add(t.managerpassword()), Add(t.usernameattribute()), Add(t.userobjectclass());
  }
  // A node's recordings are walked in full by the same overload as the server's own.
  void Walk(const quarvex::Node& t) {
    Add(t.token()), Add(t.address()), Add(t.password()), Add(t.state()), Add(t.statemessage()), Add(t.recordings());
  }
  void Walk(const quarvex::Clip& t) {
    Add(t.token()), Add(t.name()), Add(t.recordingtokens()), Add(t.starttime()), Add(t.endtime());
    Add(t.expirytime()), Add(t.size()), Add(t.md5());
  }
  void Walk(const quarvex::SubscribeResponseEntry130& t) {
    Add(t.token()), Add(t.enabled()), Add(t.name()), Add(t.x()), Add(t.y()), Add(t.z()), Add(t.value16());
    Add(t.value18()), Add(t.value20()), Add(t.value22());
  }
  void Walk(const quarvex::Line& t) { Add(t.line()), Add(t.name()); }
  void Walk(const quarvex::InputLine& t) {
    Add(t.line()), Add(t.state()), Add(t.defaultvalue()), Add(t.value());
  }
  void Walk(const quarvex::OutputLine& t) {
    Add(t.line()), Add(t.state()), Add(t.defaultvalue()), Add(t.value());
  }
  void Walk(const quarvex::Chip& t) { Add(t.name()), Add(t.lines()), Add(t.inputs()), Add(t.outputs()); }
  void Walk(const quarvex::SubscribeResponseEntry140& t) { Add(t.type()), Add(t.path()); }
  void Walk(const quarvex::ShellyDeviceInput& t) { Add(t.id()), Add(t.state()); }
  void Walk(const quarvex::ShellyDeviceOutput& t) {
    Add(t.id()), Add(t.state());
    // Both branches are double, so the float's value is widened before mixing; -1.0 stands for a
    // missing temperature.
    Add(t.temperature() ? double(t.temperature()->value()) : -1.0);
    // Absent mixes 2, which a bool cannot give, so unset, false and true stay three different
    // cases.
    Add(t.override() ? uint64_t(t.override()->value()) : 2);
  }
  void Walk(const quarvex::ShellyDevice& t) {
    Add(t.token()), Add(t.source()), Add(t.name()), Add(t.remoteaddress()), Add(t.connected()), Add(t.inputs());
    Add(t.outputs()), Add(t.guiorder());
  }
  void Walk(const quarvex::RTMPOutput& t) {
    Add(t.token()), Add(t.name()), Add(t.recordingtoken()), Add(t.rtmpuri()), Add(t.rtmpkey()), Add(t.state());
    Add(t.statemessage());
  }
  void Walk(const quarvex::NetworkInterfaceAddress& t) { Add(t.address()), Add(t.prefixlength()); }
  // The two addresses are single tables and go through AddTable, while the address list goes
  // through the vector overload.
  void Walk(const quarvex::NetworkInterface& t) {
    Add(t.token()), Add(t.name()), Add(t.macaddress()), Add(t.enabled()), Add(t.wireless()), Add(t.ipv4enabled());
    Add(t.ipv6enabled()), Add(t.gateways()), Add(t.ipv4dhcp()), AddTable(t.ipv4address()), Add(t.ipv4dhcpserver());
    Add(t.ipv6dhcp()), AddTable(t.ipv6address()), Add(t.addresses());
  }
  void Walk(const quarvex::Schedule& t) {
    Add(t.scheduletoken()), Add(t.nodetoken()), Add(t.name()), Add(t.schedule()), Add(t.state());
  }
  void Walk(const quarvex::SMTPServer& t) {
    Add(t.token()), Add(t.nodetoken()), Add(t.name()), Add(t.host()), Add(t.port()), Add(t.username());
    Add(t.password()), Add(t.senderemail()), Add(t.sendername());
  }
  // The root of the walk. Add is chosen by what the accessor returns, so texts, numbers, vectors
  // and the position look alike here; only the MQTT and LDAP details, single tables, need
  // AddTable. A new field enters the hash only when a call is added here, and that changes the
  // hash of states already walked.
  void Walk(const quarvex::SubscribeResponse& t) {
    Add(t.name()), Add(t.text6()), Add(t.architecture()), Add(t.operatingsystem()), Add(t.text12());
    Add(t.text14());
    // The version is an optional struct. The commas keep all three numbers under the `if`, so
    // without a version nothing is mixed.
    if (auto* v = t.version()) Add(v->major()), Add(v->minor()), Add(v->build());
    Add(t.identifier()), Add(t.environmentvariables()), Add(t.texts22()), Add(t.onvifusers()), Add(t.groups());
    Add(t.users()), Add(t.files()), Add(t.receivers()), Add(t.recordings()), Add(t.serverlogmessages());
    Add(t.maps()), Add(t.mountpoints()), Add(t.value44()), Add(t.value46()), Add(t.value48()), Add(t.layouts());
    Add(t.locationtime()), Add(t.latlong()), Add(t.entries56()), Add(t.gpsdevice());
    Add(t.gpsdevicestate()), Add(t.gpsdevicestatemessage()), Add(t.locationretentiontime());
    Add(t.openstreetmapbaseuris()), Add(t.plugins()), Add(t.diskstates()), Add(t.eventactions());
    AddTable(t.mqtt()), Add(t.value76()), Add(t.mediavideosources()), Add(t.mediaprofiles()), Add(t.numbers82());
    Add(t.text84()), Add(t.displays()), Add(t.numbers90()), Add(t.numbers92()), Add(t.value94()), Add(t.value96());
    Add(t.cloudreporting()), Add(t.cudadevices()), Add(t.entries102()), Add(t.flag104()), Add(t.bookmarks());
    Add(t.apikey()), Add(t.apienabled()), Add(t.apistate()), Add(t.apistatemessage());
    Add(t.globalmessage()), AddTable(t.ldap()), Add(t.nodes()), Add(t.text122()), Add(t.value124());
    Add(t.dvlaapikey()), Add(t.clips()), Add(t.entries130()), Add(t.upnpenabled()), Add(t.chips());
    Add(t.iostate()), Add(t.iostatemessage()), Add(t.entries140()), Add(t.shellydevices());
    Add(t.rtmpoutputs()), Add(t.telegrambottoken()), Add(t.networkinterfaces()), Add(t.schedules());
    Add(t.smtpservers());
  }

 private:
  // XOR first, then multiply, wrapping modulo 2 to the 64th, which is well defined for unsigned
  // numbers. The whole 64-bit value goes in as one step, not byte by byte, so hashes of numbers do
  // not match an ordinary FNV-1a over their bytes. Mixing 0 still multiplies, which is how a null
  // field leaves its trace.
  void Mix(uint64_t v) { hash_ = (hash_ ^ v) * 1099511628211ull; }

  // The start must not be 0: from there, leading zero values would leave the hash at 0 and go
  // unnoticed.
  uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

uint64_t WalkSubscribeResponse(const quarvex::SubscribeResponse& response) {
  // Without template arguments the default applies, so texts are read in place, one character at a
  // time, and not copied.
  Walker walker;
  walker.Walk(response);
  return walker.Result();
}

// Mixes texts by length and last byte, so its hash can be compared only with other results of this
// function, not with those of the character-by-character walk.
uint64_t ReadRecording(const quarvex::Recording& recording) {
  Walker<true> walker;
  walker.Walk(recording);
  return walker.Result();
}

}  // namespace quarvex::schema::testing
