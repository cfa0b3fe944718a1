// Converters of the entity lists shared by the list replies and the server-state replies.

#include "client/list_converters.h"

#include "client/schema/common_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"
#include "client/list_converter_pattern.h"
#include "client/table_reading.h"

namespace quarvex::client {

using namespace reading;

// ConvertList charges the whole list to the budget before it reserves memory, then tests each file
// before converting it. The test asks for presence, not content: an empty path passes, a missing
// one does not. Of three files whose second lacks a mount point, none is returned and the third is
// never looked at.
Converted<quarvex::FILE> ConvertFiles(const TableList<quarvex::File>& files, DecodeBudget& budget) {
  // The lambdas capture nothing; ConvertList hands the same budget back as the second argument of
  // the converting one.
  return ConvertList<quarvex::FILE>(
      files, budget, kInvalidFileText,
      [](const quarvex::File& file) { return file.path() != nullptr && file.mountpoint() != nullptr; },
      [](const quarvex::File& file, DecodeBudget& budget) {
        return quarvex::FILE{file.token(),
                             Text(file.path(), budget),
                             Text(file.mountpoint(), budget),
                             file.numchunks(),
                             file.chunksize(),
                             file.automount(),
                             As<FileState>(file.state()),
                             As<FileMonitorState>(file.monitorstate())};
      });
}

// The recordings vector must be present but may be empty. A missing ldapgroupname does not reject
// the group, as the test leaves it out.
Converted<quarvex::GROUP> ConvertGroups(const TableList<quarvex::Group>& groups, DecodeBudget& budget) {
  return ConvertList<quarvex::GROUP>(
      groups, budget, kInvalidGroupText,
      [](const quarvex::Group& group) { return group.name() != nullptr && group.recordings() != nullptr; },
      [](const quarvex::Group& group, DecodeBudget& budget) {
        // The rights are filled by position, in the order of GROUP and not of the table:
        // managenodes is fourth here but follows ldapgroupname in PackGroups. Two neighbouring
        // rights exchanged would compile and give a group the wrong permission.
        return quarvex::GROUP{group.token(),
                              Text(group.name(), budget),
                              Text(group.ldapgroupname(), budget),
                              group.managenodes(),
                              group.managedisplays(),
                              group.manageeventactions(),
                              group.manageusers(),
                              group.managerecordings(),
                              group.managemaps(),
                              group.managemedia(),
                              group.managedevice(),
                              group.manageplugins(),
                              group.reboot(),
                              group.allrecordings(),
                              Numbers<uint64_t>(group.recordings(), budget),
                              group.manageio(),
                              group.manageshellydevices(),
                              group.managertmpoutputs(),
                              group.managenetworkinterfaces(),
                              group.manageschedules(),
                              group.managesmtpservers()};
      });
}

// The one list converter here that also tests the token. An absent scalar reads as its default, so
// a token left out and a token written as 0 are both rejected.
Converted<quarvex::ONVIFUSER> ConvertONVIFUsers(const TableList<quarvex::ONVIFUser>& users, DecodeBudget& budget) {
  return ConvertList<quarvex::ONVIFUSER>(
      users, budget, kInvalidONVIFUserText,
      [](const quarvex::ONVIFUser& user) { return user.token() != 0 && user.username() != nullptr; },
      [](const quarvex::ONVIFUser& user, DecodeBudget& budget) {
        return quarvex::ONVIFUSER{user.token(), Text(user.username(), budget),
                                  As<ONVIFUserlevel>(user.onvifuserlevel())};
      });
}

// Only the media URI is needed. Credentials and parameters are optional, so a receiver without
// them does not cost the caller the list.
Converted<quarvex::RECEIVER> ConvertReceivers(const TableList<quarvex::Receiver>& receivers, DecodeBudget& budget) {
  return ConvertList<quarvex::RECEIVER>(
      receivers, budget, kInvalidReceiverText,
      [](const quarvex::Receiver& receiver) { return receiver.mediauri() != nullptr; },
      [](const quarvex::Receiver& receiver, DecodeBudget& budget) {
        return quarvex::RECEIVER{receiver.token(),
                                 As<ReceiverMode>(receiver.mode()),
                                 Text(receiver.mediauri(), budget),
                                 receiver.autocreated(),
                                 Text(receiver.username(), budget),
                                 Text(receiver.password(), budget),
                                 Texts(receiver.parameters(), budget),
                                 As<ReceiverState>(receiver.state())};
      });
}

// Unlike the recordings of a group, the telegramids of a user may be absent without rejecting the
// list.
Converted<quarvex::USER> ConvertUsers(const TableList<quarvex::User>& users, DecodeBudget& budget) {
  return ConvertList<quarvex::USER>(
      users, budget, kInvalidUserText, [](const quarvex::User& user) { return user.username() != nullptr; },
      [](const quarvex::User& user, DecodeBudget& budget) {
        return quarvex::USER{user.token(), Text(user.username(), budget), user.group(),
                             Numbers<int64_t>(user.telegramids(), budget)};
      });
}

// Takes a pointer because the field may be absent, and has no test for needed fields, so an entry
// without parameters is not a reason to fail.
std::vector<quarvex::CODECINDEX> ConvertCodecIndices(const TableList<quarvex::CodecIndex>* codecindices,
                                                     DecodeBudget& budget) {
  return Tables<quarvex::CODECINDEX>(codecindices, budget, [](const quarvex::CodecIndex& index, DecodeBudget& budget) {
    return quarvex::CODECINDEX{index.id(), As<Codec>(index.codec()), Text(index.parameters(), budget),
                               index.timestamp()};
  });
}

// Here a bad element is skipped and does not reject the list: three messages whose second has no
// text give two. Positions in the result therefore need not match positions in the vector.
std::vector<quarvex::LOGMESSAGE> ConvertLogMessages(const TableList<quarvex::LogMessage>& messages,
                                                    DecodeBudget& budget) {
  return KeptTables<quarvex::LOGMESSAGE>(
      &messages, budget, [](const quarvex::LogMessage& message) { return message.message() != nullptr; },
      [](const quarvex::LogMessage& message, DecodeBudget& budget) {
        return quarvex::LOGMESSAGE{message.time(), As<Severity>(message.severity()), Text(message.message(), budget)};
      });
}

// The elements are FlatBuffers structs, stored inline in the vector and not behind offsets. A
// struct has no optional fields, so there is nothing to test for presence.
std::vector<quarvex::INDEX> ConvertIndices(const flatbuffers::Vector<const quarvex::Index*>& indices,
                                           DecodeBudget& budget) {
  return Structs16<quarvex::INDEX>(&indices, budget);
}

}  // namespace quarvex::client
