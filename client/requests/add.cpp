// Add requests. Every string and vector is written, empty ones too, the one of the highest
// voffset first; the generated builders leave out scalars equal to their defaults.
#include "client/client.h"
#include "client/layout_conversion.h"
#include "client/requests/entity_tables.h"
#include "client/schema/bookmarks_generated.h"
#include "client/schema/devices_generated.h"
#include "client/schema/displays_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/layouts_generated.h"
#include "client/schema/media_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/schedules_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex::client {

// Defines both overloads of the add requests and writes their send builders by hand. An overload
// passes its arguments by reference to the send builder, which clears the shared builder_, creates
// strings, vectors and nested tables, finishes the request table around them and gives the bytes
// to AppendFrame. FlatBuffers forbids creating a string or vector while a table is open, so the
// children must come first. Offsets are valid only until the next Clear, so none may be kept
// between sends.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_ADD)

// The file's state and monitor state (16, 18) are the server's: never sent.
void Client::SendAddFile(const std::string& path, const std::string& mountpoint, uint8_t flag, uint64_t numchunks,
                         uint64_t chunksize, bool automount) {
  builder_.Clear();
  const auto mountpointstring = builder_.CreateString(mountpoint);
  const auto pathstring = builder_.CreateString(path);
  // Fields take voffsets 4, 6, 8 and so on in argument order: path is 4, flag 8, automount 14, and
  // the two closing zeros land on 16 and 18. numchunks and chunksize are neighbours of the same
  // type, so swapping them would go unnoticed by the compiler.
  builder_.Finish(quarvex::CreateAddFileRequest(builder_, pathstring, mountpointstring, flag, numchunks, chunksize,
                                                automount, 0, 0));
  AppendFrame(quarvex::Message{kinds::addfile::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddGroup(const std::string& name, const std::string& ldapgroupname, bool managenodes,
                          bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings,
                          bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot,
                          bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio,
                          bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces,
                          bool manageschedules, bool managesmtpservers) {
  builder_.Clear();
  // ldapgroupname is the thirteenth table field, voffset 4 + 2 * 12 = 28, recordings the fifth at
  // 12 and name the first at 4, which gives this creation order.
  const auto ldapgroupnamestring = builder_.CreateString(ldapgroupname);
  const auto recordingvector = builder_.CreateVector(recordings);
  const auto namestring = builder_.CreateString(name);
  // The table's order differs from the parameter list: manageusers comes first among the flags
  // here but fourth in the signature. The flags are all bool, so a misplaced one compiles and
  // grants a different right. recordings is sent as given even when allrecordings is true.
  builder_.Finish(quarvex::CreateAddGroupRequest(
      builder_, namestring, manageusers, managerecordings, allrecordings, recordingvector, managemaps, managedevice,
      manageplugins, reboot, manageeventactions, managemedia, managedisplays, ldapgroupnamestring, managenodes,
      manageio, manageshellydevices, managertmpoutputs, managenetworkinterfaces, manageschedules, managesmtpservers));
  AppendFrame(quarvex::Message{kinds::addgroup::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddONVIFUser(const std::string& username, const std::string& password,
                              quarvex::ONVIFUserlevel onvifuserlevel) {
  builder_.Clear();
  const auto passwordstring = builder_.CreateString(password);
  const auto usernamestring = builder_.CreateString(username);
  // The scoped enum does not convert by itself, so it is cast to the signed byte the generated
  // function takes.
  builder_.Finish(quarvex::CreateAddONVIFUserRequest(builder_, usernamestring, passwordstring,
                                                     static_cast<int8_t>(onvifuserlevel)));
  AppendFrame(quarvex::Message{kinds::addonvifuser::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddReceiver(quarvex::ReceiverMode mode, const std::string& mediauri, const std::string& username,
                             const std::string& password, const std::vector<std::string>& parameters) {
  builder_.Clear();
  // Creates every parameter string first and then the vector of offsets to them; an empty list
  // still gives a vector of length 0. It goes first because parameters is the last field, at
  // voffset 12.
  const auto parametervector = builder_.CreateVectorOfStrings(parameters);
  const auto passwordstring = builder_.CreateString(password);
  const auto usernamestring = builder_.CreateString(username);
  const auto mediauristring = builder_.CreateString(mediauri);
  builder_.Finish(quarvex::CreateAddReceiverRequest(builder_, static_cast<uint8_t>(mode), mediauristring,
                                                    usernamestring, passwordstring, parametervector));
  AppendFrame(quarvex::Message{kinds::addreceiver::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddUser(const std::string& username, const std::string& password, uint64_t group,
                         const std::vector<int64_t>& telegramids) {
  builder_.Clear();
  // The ids stay signed 64-bit values, so negative ones keep their sign on the wire.
  const auto telegramidvector = builder_.CreateVector(telegramids);
  const auto passwordstring = builder_.CreateString(password);
  const auto usernamestring = builder_.CreateString(username);
  builder_.Finish(quarvex::CreateAddUserRequest(builder_, usernamestring, passwordstring, group, telegramidvector));
  AppendFrame(quarvex::Message{kinds::adduser::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddMap(const std::string& name, const std::string& location, const std::vector<uint8_t>& image) {
  builder_.Clear();
  // Copies the whole image into builder_ as raw bytes, with no check of its format. FlatBuffers
  // offsets limit a buffer to under 2 GB, image included.
  const auto imagevector = builder_.CreateVector(image);
  const auto locationstring = builder_.CreateString(location);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(quarvex::CreateAddMapRequest(builder_, namestring, locationstring, imagevector));
  AppendFrame(quarvex::Message{kinds::addmap::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddLayout(const quarvex::LAYOUT& layout) {
  builder_.Clear();
  // PackLayout writes the nested table into the same builder_, so it must neither clear nor finish
  // it. The returned offset is then wrapped by the request table, which can be started only once
  // the nested one is complete.
  const auto table = quarvex::PackLayout(builder_, layout);
  builder_.Finish(quarvex::CreateAddLayoutRequest(builder_, table));
  AppendFrame(quarvex::Message{kinds::addlayout::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddPlugin(const std::string& name, bool enabled, const std::string& parameters, uint64_t priority,
                           const std::vector<uint8_t>& data) {
  builder_.Clear();
  // data is the last field, at voffset 12, so it is written before parameters at 8 and name at 4.
  // The bytes are copied unchanged.
  const auto datavector = builder_.CreateVector(data);
  const auto parameterstring = builder_.CreateString(parameters);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(
      quarvex::CreateAddPluginRequest(builder_, namestring, enabled, parameterstring, priority, datavector));
  AppendFrame(quarvex::Message{kinds::addplugin::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddMediaProfile(const std::string& name, uint64_t mediavideosourcetoken,
                                 uint64_t mediavideoencodertoken) {
  builder_.Clear();
  const auto namestring = builder_.CreateString(name);
  // Both tokens are plain 64-bit numbers, so only the argument order tells source from encoder;
  // the source comes first, as in MEDIAPROFILE.
  builder_.Finish(quarvex::CreateAddMediaProfileRequest(builder_, namestring, mediavideosourcetoken,
                                                        mediavideoencodertoken));
  AppendFrame(quarvex::Message{kinds::addmediaprofile::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddDisplay(const std::string& name, const std::string& location, const std::string& address,
                            const std::string& text) {
  builder_.Clear();
  // The fourth text has no counterpart among the members of DISPLAY, so it cannot be filled from
  // such a record.
  const auto textstring = builder_.CreateString(text);
  const auto addressstring = builder_.CreateString(address);
  const auto locationstring = builder_.CreateString(location);
  const auto namestring = builder_.CreateString(name);
  builder_.Finish(
      quarvex::CreateAddDisplayRequest(builder_, namestring, locationstring, addressstring, textstring));
  AppendFrame(quarvex::Message{kinds::adddisplay::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddBookmark(uint64_t id, const std::string& title, const std::vector<uint64_t>& recordingtokens,
                             const std::vector<uint64_t>& grouptokens, const std::vector<uint64_t>& usertokens,
                             uint64_t starttime, uint64_t endtime, const std::string& message) {
  builder_.Clear();
  // The caller's id goes into the nested table, unlike the schedule and SMTP server requests,
  // which pass 0 in that place. The three token lists share one type and must stay in the order
  // recordings, groups, users.
  const auto bookmark = requests::CreateBookmarkTable(builder_, id, title, recordingtokens, grouptokens, usertokens,
                                                      starttime, endtime, message);
  builder_.Finish(quarvex::CreateAddBookmarkRequest(builder_, bookmark));
  AppendFrame(quarvex::Message{kinds::addbookmark::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddNode(const std::string& address, const std::string& password) {
  builder_.Clear();
  // Password before address, because address is the first field of the table.
  const auto passwordstring = builder_.CreateString(password);
  const auto addressstring = builder_.CreateString(address);
  builder_.Finish(quarvex::CreateAddNodeRequest(builder_, addressstring, passwordstring));
  AppendFrame(quarvex::Message{kinds::addnode::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

// The output's state and state message (12, 14) are the server's: never sent.
void Client::SendAddRTMPOutput(const std::string& name, uint64_t recordingtoken, const std::string& rtmpuri,
                               const std::string& rtmpkey) {
  builder_.Clear();
  const auto rtmpkeystring = builder_.CreateString(rtmpkey);
  const auto rtmpuristring = builder_.CreateString(rtmpuri);
  const auto namestring = builder_.CreateString(name);
  // The last 0 is a null string offset, which leaves the state message out of the table
  // altogether. An empty rtmpkey is different: CreateString gives it a real offset, so the field
  // is present with length 0.
  builder_.Finish(
      quarvex::CreateAddRTMPOutputRequest(builder_, namestring, recordingtoken, rtmpuristring, rtmpkeystring, 0, 0));
  AppendFrame(quarvex::Message{kinds::addrtmpoutput::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddSchedule(const std::string& name, const std::vector<bool>& schedule) {
  builder_.Clear();
  // A new schedule has no token yet, so 0 is passed where SCHEDULE has its token. The bit-packed
  // vector<bool> has no array of bytes to copy, while the wire takes one byte per entry, so it
  // cannot be written directly like the image of a map.
  const auto table = requests::CreateScheduleTable(builder_, 0, name, schedule);
  builder_.Finish(quarvex::CreateAddScheduleRequest(builder_, table));
  AppendFrame(quarvex::Message{kinds::addschedule::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

void Client::SendAddSMTPServer(const std::string& name, const std::string& host, uint16_t port,
                               const std::string& username, const std::string& password,
                               const std::string& senderemail, const std::string& sendername) {
  builder_.Clear();
  // Passes 0 in the token's place, as for a schedule. The six texts follow the member order of
  // SMTPSERVER, with port between host and username; apart from port, nothing in the types would
  // reveal a swap.
  const auto table = requests::CreateSMTPServerTable(builder_, 0, name, host, port, username, password, senderemail,
                                                     sendername);
  builder_.Finish(quarvex::CreateAddSMTPServerRequest(builder_, table));
  AppendFrame(quarvex::Message{kinds::addsmtpserver::message}, builder_.GetBufferPointer(), builder_.GetSize());
}

}  // namespace quarvex::client
