// Subscribe and GetState replies: the checks in their fixed order, then every field.

#include "client/state_responses.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "client/list_converters.h"
#include "client/schema/state_generated.h"
#include "client/schema/verify.h"
#include "client/state_entities.h"
#include "client/table_reading.h"

namespace quarvex::client {

using namespace reading;

namespace {

// Offset 38 is read as a 32-bit number although the schema no longer declares it, so its
// bounds and alignment are checked here; the verifier of the root table skips it.
constexpr flatbuffers::voffset_t kNumber38 = 38;

// Works on the raw table because the schema offers no accessor for this voffset. `root` must
// already be verified, since its vtable is walked to find the field. An absent field passes
// VerifyField and GetField then gives the default 0; a field that is out of bounds or misaligned
// gives 0 as well, so a caller cannot tell these cases from a 0 that was sent.
uint32_t ReadNumber38(const void* root, std::span<const uint8_t> body) {
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(root);
  // The verifier measures positions from the start of the span it is given, so `body` must be the
  // same buffer that `root` points into.
  flatbuffers::Verifier verifier(body.data(), body.size(), schema::VerifierOptions());
  if (!table->VerifyField<uint32_t>(verifier, kNumber38, sizeof(uint32_t))) return 0;
  return table->GetField<uint32_t>(kNumber38, 0);
}

// The fixed error texts of one kind of reply: DecodeState uses `verification` and DecodeHead the
// others. Inside this namespace the name hides the function reading::Texts, which is why the calls
// to that function below are qualified.
struct Texts {
  const char* verification;
  const char* parameters;
  const char* onvifusers;
  const char* groups;
  const char* users;
  const char* files;
  const char* receivers;
  const char* recordings;
  const char* serverlog;
};

// Filled by position, so the strings must follow the member order of Texts. Two swapped strings
// would still compile and would report the wrong field.
constexpr Texts kSubscribeTexts{"SubscribeResponse verification failed", "SubscribeResponse missing Parameters",
                                "SubscribeResponse missing ONVIF users",  "SubscribeResponse missing Groups",
                                "SubscribeResponse missing Users",        "SubscribeResponse missing Files",
                                "SubscribeResponse missing Receivers",    "SubscribeResponse missing Recordings",
                                "SubscribeResponse missing server log messages"};
constexpr Texts kGetStateTexts{"GetStateResponse verification failed", "GetStateResponse missing Parameters",
                               "GetStateResponse missing ONVIF users",  "GetStateResponse missing Groups",
                               "GetStateResponse missing Users",        "GetStateResponse missing Files",
                               "GetStateResponse missing Receivers",    "GetStateResponse missing Recordings",
                               "GetStateResponse missing server log messages"};

constexpr uint16_t kMissingField = 9;

// One required list: absent gives code 9 with its text; a rejected element the converter's
// error. Returns the failure, or fills `out`.
template <typename Out, typename In, typename Convert>
std::optional<Error> RequiredList(const TableList<In>* list, const char* missing, Convert convert,
                                  std::vector<Out>& out, DecodeBudget& budget) {
  // Only a null list counts as missing. A list that is present with no elements goes on to the
  // converter.
  if (list == nullptr) return Error(kMissingField, missing);
  Converted<Out> converted = convert(*list, budget);
  // Code 0 means success. On failure `out` keeps what it held, which does no harm because
  // DecodeState drops the half-filled record and builds a new one from the error.
  if (converted.first.code != 0) return converted.first;
  out = std::move(converted.second);
  return std::nullopt;
}

// Steps shared by both replies: the parameters, the six required lists and the server log,
// each checked just before it is converted.
template <typename Root, typename Record>
std::optional<Error> DecodeHead(const Root& root, std::span<const uint8_t> body, const Texts& texts, Record& record,
                                DecodeBudget& budget) {
  // All seven are tested before the first copy, so a reply that lacks one spends no budget, and
  // they share one text that does not say which is missing. The version has to be in this test
  // because its pointer is dereferenced below. text14 is left out of it and may be null when it
  // reaches Text.
  if (root.name() == nullptr || root.text6() == nullptr || root.architecture() == nullptr ||
      root.text12() == nullptr || root.version() == nullptr || root.environmentvariables() == nullptr ||
      root.texts22() == nullptr) {
    return Error(kMissingField, texts.parameters);
  }
  record.text1 = Text(root.name(), budget);
  record.text2 = Text(root.text6(), budget);
  record.text3 = Text(root.architecture(), budget);
  record.value1 = root.operatingsystem();
  record.text4 = Text(root.text12(), budget);
  record.text5 = Text(root.text14(), budget);
  record.version = utility::Version(root.version()->major(), root.version()->minor(), root.version()->build());
  record.value2 = root.identifier();
  record.texts1 = reading::Texts(root.environmentvariables(), budget);
  record.texts2 = reading::Texts(root.texts22(), budget);

  // The order of these calls decides which failure is reported when there are several. If groups
  // and files are both absent, the caller gets the text for groups and files is not looked at.
  if (auto error = RequiredList(root.onvifusers(), texts.onvifusers, ConvertONVIFUsers, record.onvifusers, budget)) {
    return error;
  }
  if (auto error = RequiredList(root.groups(), texts.groups, ConvertGroups, record.groups, budget)) return error;
  if (auto error = RequiredList(root.users(), texts.users, ConvertUsers, record.users, budget)) return error;
  if (auto error = RequiredList(root.files(), texts.files, ConvertFiles, record.files, budget)) return error;
  if (auto error = RequiredList(root.receivers(), texts.receivers, ConvertReceivers, record.receivers, budget)) {
    return error;
  }
  if (auto error = RequiredList(root.recordings(), texts.recordings, ConvertRecordings, record.recordings, budget)) {
    return error;
  }
  // The log is required like the lists above, but its converter returns the bare list instead of
  // an error pair, so it does not go through RequiredList and needs its own null test.
  if (root.serverlogmessages() == nullptr) return Error(kMissingField, texts.serverlog);
  record.serverlogmessages = ConvertLogMessages(*root.serverlogmessages(), budget);
  record.value3 = ReadNumber38(&root, body);
  record.layouts = ConvertLayouts(root.layouts(), budget);
  record.maps = ConvertMaps(root.maps(), budget);
  record.mountpoints = ConvertMountPoints(root.mountpoints(), budget);
  record.latlong = ConvertLatLong(root.latlong());
  return std::nullopt;
}

// The fields only the Subscribe reply has, in record order. Only the nodes can fail.
std::optional<Error> DecodeSubscribeTail(const quarvex::SubscribeResponse& root, SUBSCRIBERESPONSE& record,
                                         DecodeBudget& budget) {
  record.value4 = root.value44();
  record.value5 = root.value46();
  record.value6 = root.value48();
  record.value7 = root.locationtime();
  // The null test comes first because this list goes directly to Structs16. When it is absent,
  // `indices` stays as the new record was constructed.
  if (root.entries56() != nullptr) record.indices = Structs16<quarvex::INDEX>(root.entries56(), budget);
  record.text6 = Text(root.gpsdevice(), budget);
  record.value8 = root.gpsdevicestate();
  record.text7 = Text(root.gpsdevicestatemessage(), budget);
  record.value9 = root.locationretentiontime();
  record.texts3 = reading::Texts(root.openstreetmapbaseuris(), budget);
  record.plugins = ConvertPlugins(root.plugins(), budget);
  record.diskstates = ConvertDiskStates(root.diskstates(), budget);
  record.eventactions = ConvertEventActions(root.eventactions(), budget);
  record.mqtt = ConvertMqtt(root.mqtt(), budget);
  record.value10 = root.value76();
  record.mediavideosources = ConvertMediaVideoSources(root.mediavideosources(), budget);
  record.mediaprofiles = ConvertMediaProfiles(root.mediaprofiles(), budget);
  record.values1 = Numbers<uint16_t>(root.numbers82(), budget);
  record.text8 = Text(root.text84(), budget);
  record.displays = ConvertDisplays(root.displays(), budget);
  record.values2 = Numbers<uint16_t>(root.numbers90(), budget);
  record.values3 = Numbers<uint16_t>(root.numbers92(), budget);
  record.value11 = root.value94();
  record.value12 = root.value96();
  record.cloudreporting = root.cloudreporting();
  record.list1 = ConvertEntries100(root.cudadevices(), budget);
  record.list2 = ConvertEntries102(root.entries102(), budget);
  record.flag1 = root.flag104();
  record.bookmarks = ConvertBookmarks(root.bookmarks(), budget);
  record.apikey = Text(root.apikey(), budget);
  record.apienabled = root.apienabled();
  record.apistate = As<APIState>(root.apistate());
  record.apistatemessage = Text(root.apistatemessage(), budget);
  record.text9 = Text(root.globalmessage(), budget);
  record.ldap = ConvertLdap(root.ldap(), budget);
  Converted<quarvex::NODE> nodes = ConvertNodes(root.nodes(), budget);
  // One rejected node fails the whole reply, even though the fields above are already converted.
  // The remaining fields are then not read.
  if (nodes.first.code != 0) return nodes.first;
  record.nodes = std::move(nodes.second);
  // The record's dvlaapikey is read from text122, and text10 two lines below from the accessor
  // named dvlaapikey, at voffset 126. The writer crosses the two in the same way, so a change on
  // one side alone would swap the texts in a round trip.
  record.dvlaapikey = Text(root.text122(), budget);
  record.value13 = root.value124();
  record.text10 = Text(root.dvlaapikey(), budget);
  record.clips = ConvertClips(root.clips(), budget);
  record.list3 = ConvertEntries130(root.entries130(), budget);
  record.flag2 = root.upnpenabled();
  record.chips = ConvertChips(root.chips(), budget);
  record.iostate = As<IOState>(root.iostate());
  record.iostatemessage = Text(root.iostatemessage(), budget);
  record.list4 = ConvertEntries140(root.entries140(), budget);
  record.shellydevices = ConvertShellyDevices(root.shellydevices(), budget);
  record.rtmpoutputs = ConvertRtmpOutputs(root.rtmpoutputs(), budget);
  record.telegrambottoken = Text(root.telegrambottoken(), budget);
  record.networkinterfaces = ConvertNetworkInterfaces(root.networkinterfaces(), budget);
  record.schedules = ConvertSchedules(root.schedules(), budget);
  record.smtpservers = ConvertSmtpServers(root.smtpservers(), budget);
  return std::nullopt;
}

// Common frame of both decoders: verify, convert the head, then run `tail` on the same root,
// record and budget. An empty optional from either step means success. `Record` must be
// constructible both with no arguments and from an Error.
template <typename Root, typename Record, typename Tail>
Record DecodeState(std::span<const uint8_t> body, const Texts& texts, Tail tail) {
  const Root* root = schema::ReadBody<Root>(body);
  if (root == nullptr) return Record(Error(4, texts.verification));
  try {
    // FlatBuffers allows several offsets to share one table or string, so a small body can
    // describe a much larger record. The budget is made from the body size and shared by head and
    // tail, which bounds the sum of the copies.
    DecodeBudget budget(body.size());
    Record record;
    if (auto error = DecodeHead(*root, body, texts, record, budget)) return Record(*error);
    if (auto error = tail(*root, record, budget)) return Record(*error);
    return record;
  } catch (const DecodeBudgetExceeded&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Reached only through the three empty handlers, since each path through the try block returns.
  // Running out of budget or memory therefore looks to the caller just like a body that failed
  // verification. Other exceptions pass through.
  return Record(Error(4, texts.verification));
}

}  // namespace

SUBSCRIBERESPONSE DecodeSubscribeResponse(std::span<const uint8_t> body) {
  return DecodeState<quarvex::SubscribeResponse, SUBSCRIBERESPONSE>(body, kSubscribeTexts, DecodeSubscribeTail);
}

// The tail is a lambda that does nothing and succeeds, so once the body has verified, the shared
// head alone decides the result.
GETSTATERESPONSE DecodeGetStateResponse(std::span<const uint8_t> body) {
  return DecodeState<quarvex::GetStateResponse, GETSTATERESPONSE>(
      body, kGetStateTexts,
      [](const quarvex::GetStateResponse&, GETSTATERESPONSE&, DecodeBudget&) { return std::optional<Error>(); });
}

}  // namespace quarvex::client
