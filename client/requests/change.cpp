// Change requests. Every string and vector is written, empty ones too, the one of the highest
// voffset first; the generated builders leave out scalars equal to their defaults, and a zero
// offset (an optional without a value) is not added.
#include "client/client.h"
#include "client/layout_conversion.h"
#include "client/requests/entity_tables.h"
#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex::client {

// Turns each change call into one FlatBuffers request: clear builder_, write the strings, vectors
// and nested tables, finish the request table that refers to them, then pass the bytes and the
// message kind to AppendFrame. The children come first because FlatBuffers cannot start one while
// a table is open. Layouts, bookmarks, schedules and SMTP servers go through helpers that return
// the offset of a nested table; the others are built in place. The methods share builder_, so an
// offset holds only until the next Clear and two sends must not overlap.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_CHANGE)

void Client::SendChangeGroup(uint64_t token, const std::string& name, const std::string& ldapgroupname,
                             bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers,
                             bool managerecordings, bool managemaps, bool managemedia, bool managedevice,
                             bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings,
                             bool manageio, bool manageshellydevices, bool managertmpoutputs,
                             bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers) {
  builder_.Clear();
  const auto ldapgroupnamestring = builder_.CreateString(ldapgroupname);
  const auto recordingvector = builder_.CreateVector(recordings);
  const auto namestring = builder_.CreateString(name);
  // The generated order is not the parameter order: manageusers comes right after the name, while
  // managenodes, the first flag in the signature, follows ldapgroupnamestring. The flags are all
  // bool, so a swapped pair would compile and send one right's value as another's. The recordings
  // vector is sent even when allrecordings is true.
  builder_.Finish(quarvex::CreateChangeGroupRequest(
      builder_, token, namestring, manageusers, managerecordings, allrecordings, recordingvector, managemaps,
      managedevice, manageplugins, reboot, manageeventactions, managemedia, managedisplays, ldapgroupnamestring,
      managenodes, manageio, manageshellydevices, managertmpoutputs, managenetworkinterfaces, manageschedules,
      managesmtpservers));
  AppendFrame(quarvex::Message{kinds::changegroup::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// Only what the caller supplies is changed: the user name first, then the password.
void Client::SendChangeONVIFUser(uint64_t token, const boost::optional<std::string>& username,
                                 const boost::optional<std::string>& password, quarvex::ONVIFUserlevel onvifuserlevel) {
  builder_.Clear();
  flatbuffers::Offset<flatbuffers::String> usernamestring;
  // Without a value the offset stays 0 and the field is left out; a value that is an empty string
  // is still written, so the two cases differ on the wire.
  if (username) usernamestring = builder_.CreateString(*username);
  flatbuffers::Offset<flatbuffers::String> passwordstring;
  if (password) passwordstring = builder_.CreateString(*password);
  // The user level has no unset form: a caller who changes only the password still has to pass a
  // level.
  builder_.Finish(quarvex::CreateChangeONVIFUserRequest(builder_, token, usernamestring, passwordstring,
                                                        static_cast<int8_t>(onvifuserlevel)));
  AppendFrame(quarvex::Message{kinds::changeonvifuser::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeReceiver(uint64_t token, quarvex::ReceiverMode mode, const std::string& mediauri,
                                const std::string& username, const std::string& password,
                                const std::vector<std::string>& parameters) {
  builder_.Clear();
  // Writes the strings, then a vector of their offsets in the caller's order; an empty list
  // becomes a vector of length 0.
  const auto parametervector = builder_.CreateVectorOfStrings(parameters);
  const auto passwordstring = builder_.CreateString(password);
  const auto usernamestring = builder_.CreateString(username);
  const auto mediauristring = builder_.CreateString(mediauri);
  builder_.Finish(quarvex::CreateChangeReceiverRequest(builder_, token, static_cast<uint8_t>(mode), mediauristring,
                                                       usernamestring, passwordstring, parametervector));
  AppendFrame(quarvex::Message{kinds::changereceiver::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeUser(uint64_t token, const boost::optional<std::string>& password, uint64_t group,
                            const std::vector<int64_t>& telegramids) {
  builder_.Clear();
  flatbuffers::Offset<flatbuffers::String> passwordstring;
  // A user can be changed with the password left out, as the offset then stays 0. The password is
  // made before the ids here; the order of creation affects just the byte layout, since readers
  // follow offsets.
  if (password) passwordstring = builder_.CreateString(*password);
  const auto telegramidvector = builder_.CreateVector(telegramids);
  builder_.Finish(quarvex::CreateChangeUserRequest(builder_, token, passwordstring, group, telegramidvector));
  AppendFrame(quarvex::Message{kinds::changeuser::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeMap(uint64_t token, const std::string& name, const std::string& location,
                           const std::vector<uint8_t>& image) {
  builder_.Clear();
  // The whole image is written into the message each time, so a caller who changes just the name
  // still has to pass the image.
  const auto imagevector = builder_.CreateVector(image);
  const auto locationstring = builder_.CreateString(location);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateChangeMapRequest(builder_, token, namestring, locationstring, imagevector));
  AppendFrame(quarvex::Message{kinds::changemap::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeLayout(const quarvex::LAYOUT& layout) {
  builder_.Clear();
  // PackLayout writes into the same builder, so it has to run after Clear and before the request
  // table is created.
  const auto table = quarvex::PackLayout(builder_, layout);
  builder_.Finish(quarvex::CreateChangeLayoutRequest(builder_, table));
  AppendFrame(quarvex::Message{kinds::changelayout::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeLayoutName(uint64_t token, const std::string& name) {
  builder_.Clear();
  // Token and name alone are sent, so a rename needs no LAYOUT from the caller.
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateChangeLayoutNameRequest(builder_, token, namestring));
  AppendFrame(quarvex::Message{kinds::changelayoutname::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangePlugin(uint64_t token, bool enabled, const std::string& parameters, uint64_t priority) {
  builder_.Clear();
  const auto parameterstring = builder_.CreateString(parameters);
  // Nothing here is optional: a caller who wants to switch enabled must pass the parameters and
  // the priority along with it.
  builder_.Finish(quarvex::CreateChangePluginRequest(builder_, token, enabled, parameterstring, priority));
  AppendFrame(quarvex::Message{kinds::changeplugin::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeBookmark(uint64_t id, const std::string& title, const std::vector<uint64_t>& recordingtokens,
                                const std::vector<uint64_t>& grouptokens, const std::vector<uint64_t>& usertokens,
                                uint64_t starttime, uint64_t endtime, const std::string& message) {
  builder_.Clear();
  // The id goes into the nested table, so the request itself holds just this one offset. The three
  // token lists share one type, so only their order in the call keeps recordings, groups and users
  // apart.
  const auto bookmark = requests::CreateBookmarkTable(builder_, id, title, recordingtokens, grouptokens, usertokens,
                                                      starttime, endtime, message);
  builder_.Finish(quarvex::CreateChangeBookmarkRequest(builder_, bookmark));
  AppendFrame(quarvex::Message{kinds::changebookmark::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The output's state and state message (14, 16) are the server's: never sent.
void Client::SendChangeRTMPOutput(uint64_t token, const std::string& name, uint64_t recordingtoken,
                                  const std::string& rtmpuri, const std::string& rtmpkey) {
  builder_.Clear();
  const auto rtmpkeystring = builder_.CreateString(rtmpkey);
  const auto rtmpuristring = builder_.CreateString(rtmpuri);
  const auto namestring = builder_.CreateString(name);
  // A field's voffset is 4 plus twice its position counted from zero, so the two closing zeros, at
  // positions 5 and 6, are fields 14 and 16. The first is a scalar at its default and the second a
  // null offset, which is why neither is written.
  builder_.Finish(quarvex::CreateChangeRTMPOutputRequest(builder_, token, namestring, recordingtoken, rtmpuristring,
                                                         rtmpkeystring, 0, 0));
  AppendFrame(quarvex::Message{kinds::changertmpoutput::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeSchedule(uint64_t scheduletoken, const std::string& name, const std::vector<bool>& schedule) {
  builder_.Clear();
  const auto table = requests::CreateScheduleTable(builder_, scheduletoken, name, schedule);
  builder_.Finish(quarvex::CreateChangeScheduleRequest(builder_, table));
  AppendFrame(quarvex::Message{kinds::changeschedule::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendChangeSMTPServer(uint64_t token, const std::string& name, const std::string& host, uint16_t port,
                                  const std::string& username, const std::string& password,
                                  const std::string& senderemail, const std::string& sendername) {
  builder_.Clear();
  // The four strings after the port sit side by side with one type, so a swap would compile. The
  // port is 16 bits wide and spans 0 to 65535.
  const auto table = requests::CreateSMTPServerTable(builder_, token, name, host, port, username, password,
                                                     senderemail, sendername);
  builder_.Finish(quarvex::CreateChangeSMTPServerRequest(builder_, table));
  AppendFrame(quarvex::Message{kinds::changesmtpserver::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
