#pragma once
// The converters of the entity lists that replies carry (files, groups, ONVIF users,
// receivers, users, recordings, codec indices, index entries). One rejected element rejects
// the whole list: the result is then code 4 with the converter's text and an empty list.
// The vectors come from a body that has verified; every copy is charged to `budget`, which
// throws DecodeBudgetExceeded when the frame asks for too much.

#include <utility>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "client/decode_budget.h"
#include "client/error.h"
#include "client/log_message.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_recording.h"

namespace quarvex {
struct CodecIndex;
struct File;
struct Group;
struct Index;
struct LogMessage;
struct ONVIFUser;
struct Receiver;
struct Recording;
struct User;
}  // namespace quarvex

namespace quarvex::client {

template <typename T>
using Converted = std::pair<Error, std::vector<T>>;

template <typename T>
using TableList = flatbuffers::Vector<flatbuffers::Offset<T>>;

// The six list converters take a present vector; their callers test the list field first.
Converted<quarvex::FILE> ConvertFiles(const TableList<quarvex::File>& files, DecodeBudget& budget);
Converted<quarvex::GROUP> ConvertGroups(const TableList<quarvex::Group>& groups, DecodeBudget& budget);
Converted<quarvex::ONVIFUSER> ConvertONVIFUsers(const TableList<quarvex::ONVIFUser>& users, DecodeBudget& budget);
Converted<quarvex::RECEIVER> ConvertReceivers(const TableList<quarvex::Receiver>& receivers, DecodeBudget& budget);
Converted<quarvex::USER> ConvertUsers(const TableList<quarvex::User>& users, DecodeBudget& budget);
Converted<quarvex::RECORDING> ConvertRecordings(const TableList<quarvex::Recording>& recordings,
                                                DecodeBudget& budget);

// No failure path: an absent vector gives an empty list.
std::vector<quarvex::CODECINDEX> ConvertCodecIndices(const TableList<quarvex::CodecIndex>* codecindices,
                                                     DecodeBudget& budget);
std::vector<quarvex::INDEX> ConvertIndices(const flatbuffers::Vector<const quarvex::Index*>& indices,
                                           DecodeBudget& budget);

// Log lines in reply order; a line without its message text is left out.
std::vector<quarvex::LOGMESSAGE> ConvertLogMessages(const TableList<quarvex::LogMessage>& messages,
                                                    DecodeBudget& budget);

// The converters' failure texts.
inline constexpr const char* kInvalidFileText = "GetFilesResponse invalid file";
inline constexpr const char* kInvalidGroupText = "GetGroupsResponse invalid group";
inline constexpr const char* kInvalidONVIFUserText = "GetONVIFUsersResponse invalid user";
inline constexpr const char* kInvalidReceiverText = "GetReceiversResponse invalid receiver";
inline constexpr const char* kInvalidUserText = "GetUsersResponse invalid user";
inline constexpr const char* kInvalidRecordingText = "GetRecordingsResponse invalid Recording";
inline constexpr const char* kInvalidRecordingTrackText = "GetRecordingsResponse invalid RecordingTrack(video)";

}  // namespace quarvex::client
