// Settings requests. Strings and lists are always written, empty ones too; scalars only when
// they are not 0 (false), and the location only when the optional holds one.
#include "client/client.h"
#include "client/layout_conversion.h"
#include "client/requests/send_builders.h"
#include "client/schema/common_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/server_settings_generated.h"

namespace quarvex::client {

// Sends one request for each server setting, so changing one setting does not carry the others
// along. Each method that has strings, lists or nested tables clears the shared builder_, writes
// those parts first, then finishes the request table and gives the bytes to AppendFrame. Settings
// made of a single scalar use the macro at the end, which follows the same order. No offset may be
// kept from one method to the next, because the next Clear discards what it points at.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_SETTINGS)

void Client::SendSetName(const std::string& name) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> text = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateSetNameRequest(builder_, text));
  AppendFrame(quarvex::Message{kinds::setname::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetLocation(const boost::optional<quarvex::LATLONG>& latlong) {
  builder_.Clear();
  // The caller's record is copied into the schema's own struct type, and this local must live
  // until the request table has been made from it.
  boost::optional<quarvex::LatLong> wire;
  // Presence decides, not the numbers: a held latitude 0 and longitude 0 is sent as a position.
  if (latlong) wire.emplace(latlong->latitude, latlong->longitude);
  // With no location the pointer is null and the field is left out, so the request is a table
  // without a position.
  builder_.Finish(quarvex::CreateSetLocationRequest(builder_, wire ? &*wire : nullptr));
  AppendFrame(quarvex::Message{kinds::setlocation::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetGPSDevice(const std::string& gpsdevice) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> text = builder_.CreateString(gpsdevice);
  builder_.Finish(quarvex::CreateSetGPSDeviceRequest(builder_, text));
  AppendFrame(quarvex::Message{kinds::setgpsdevice::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetOpenStreetMapBaseUris(const std::vector<std::string>& openstreetmapbaseuris) {
  builder_.Clear();
  // Writes each string, then a vector of their offsets in the caller's order. Repeated addresses
  // are written again.
  const flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> uris =
      builder_.CreateVectorOfStrings(openstreetmapbaseuris);
  builder_.Finish(quarvex::CreateSetOpenStreetMapBaseUrisRequest(builder_, uris));
  AppendFrame(quarvex::Message{kinds::setopenstreetmapbaseuris::message}, builder_.GetBufferPointer(),
              builder_.GetSize());
}

// The broker's state and state message are the server's to report: never written here.
void Client::SendSetMQTT(const std::string& hostname, uint16_t port, const std::string& username,
                         const std::string& password) {
  builder_.Clear();
  // All three strings are made before the details table, since none can be created while that
  // table is open. They share one offset type, so a swap in the next call would compile and send
  // the password in another field.
  const flatbuffers::Offset<flatbuffers::String> secret = builder_.CreateString(password);
  const flatbuffers::Offset<flatbuffers::String> user = builder_.CreateString(username);
  const flatbuffers::Offset<flatbuffers::String> host = builder_.CreateString(hostname);
  const flatbuffers::Offset<quarvex::MQTTDetails> mqtt = quarvex::CreateMQTTDetails(builder_, host, port, user, secret);
  // The request holds only an offset to the details, so that inner table must be finished before
  // this one starts.
  builder_.Finish(quarvex::CreateSetMQTTRequest(builder_, mqtt));
  AppendFrame(quarvex::Message{kinds::setmqtt::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetAPI(const std::string& key, bool enabled) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> text = builder_.CreateString(key);
  // With enabled false the table holds just the key, so a reader has to take an absent flag as
  // false.
  builder_.Finish(quarvex::CreateSetAPIRequest(builder_, text, enabled));
  AppendFrame(quarvex::Message{kinds::setapi::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The nine members in declaration order; the strings are made from the last field down.
void Client::SendSetLDAP(const quarvex::LDAP_DETAILS& ldap) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> text6 = builder_.CreateString(ldap.text6);
  const flatbuffers::Offset<flatbuffers::String> text5 = builder_.CreateString(ldap.text5);
  const flatbuffers::Offset<flatbuffers::String> text4 = builder_.CreateString(ldap.text4);
  const flatbuffers::Offset<flatbuffers::String> text3 = builder_.CreateString(ldap.text3);
  const flatbuffers::Offset<flatbuffers::String> text2 = builder_.CreateString(ldap.text2);
  const flatbuffers::Offset<flatbuffers::String> text1 = builder_.CreateString(ldap.text1);
  // value1 is reduced to a flag: 0 gives false, while 1 or 7 gives true. The arguments mix scalars
  // and strings, with value2 and flag between text1 and text2. The six strings share one type, so
  // the compiler would not notice two of them exchanged.
  const flatbuffers::Offset<quarvex::LDAPDetails> details = quarvex::CreateLDAPDetails(
      builder_, ldap.value1 != 0, text1, ldap.value2, ldap.flag, text2, text3, text4, text5, text6);
  builder_.Finish(quarvex::CreateSetLDAPRequest(builder_, details));
  AppendFrame(quarvex::Message{kinds::setldap::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetDVLAAPIKey(const std::string& dvlaapikey) {
  builder_.Clear();
  const flatbuffers::Offset<flatbuffers::String> text = builder_.CreateString(dvlaapikey);
  builder_.Finish(quarvex::CreateSetDVLAAPIKeyRequest(builder_, text));
  AppendFrame(quarvex::Message{kinds::setdvlaapikey::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetHTTPPorts(const std::vector<uint16_t>& quarvexhttpports) {
  builder_.Clear();
  // The list is written as 16-bit numbers in the given order, with no sorting, range check or
  // removal of repeats: {8080, 80} stays 8080, 80.
  const flatbuffers::Offset<flatbuffers::Vector<uint16_t>> ports = builder_.CreateVector(quarvexhttpports);
  builder_.Finish(quarvex::CreateSetHTTPPortsRequest(builder_, ports));
  AppendFrame(quarvex::Message{kinds::sethttpports::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetIO(const std::vector<quarvex::IOCHIP>& chips) {
  builder_.Clear();
  // Packing writes the chips into builder_ itself and returns their offsets, so it has to come
  // after Clear, which would otherwise discard them.
  const std::vector<flatbuffers::Offset<quarvex::Chip>> packed = quarvex::PackIOChips(chips, builder_);
  // This vector holds one offset per packed chip, and with no chips it is written with length 0.
  const flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<quarvex::Chip>>> list = builder_.CreateVector(packed);
  builder_.Finish(quarvex::CreateSetIORequest(builder_, list));
  AppendFrame(quarvex::Message{kinds::setio::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendSetTelegramBotToken(const std::string& telegrambottoken) {
  builder_.Clear();
  // The token is copied into the buffer unchanged, and an empty one still makes a request that
  // carries the field.
  const flatbuffers::Offset<flatbuffers::String> text = builder_.CreateString(telegrambottoken);
  builder_.Finish(quarvex::CreateSetTelegramBotTokenRequest(builder_, text));
  AppendFrame(quarvex::Message{kinds::settelegrambottoken::message}, builder_.GetBufferPointer(),
              builder_.GetSize());
}

// clang-format off
QUARVEX_SEND_CREATED(SetLocationRetentionTime, setlocationretentiontime, (uint64_t locationretentiontime), (locationretentiontime))
QUARVEX_SEND_CREATED(SetCloudReporting, setcloudreporting, (bool cloudreporting), (cloudreporting))
QUARVEX_SEND_CREATED(SetUPNPEnabled, setupnpenabled, (bool enabled), (enabled))
// clang-format on

}  // namespace quarvex::client
