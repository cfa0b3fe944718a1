#pragma once
// Entity tables that an Add request and its Change request both carry as their one field;
// each writes its strings and vectors, highest voffset first, then the table.

#include <cstdint>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace quarvex {
struct Bookmark;
struct Schedule;
struct SMTPServer;
}  // namespace quarvex

namespace quarvex::client::requests {

flatbuffers::Offset<quarvex::Bookmark> CreateBookmarkTable(
    flatbuffers::FlatBufferBuilder& builder, uint64_t id, const std::string& title,
    const std::vector<uint64_t>& recordingtokens, const std::vector<uint64_t>& grouptokens,
    const std::vector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const std::string& message);

// The node token and the state are never sent (0 and false); each entry is one byte, 0 or 1.
flatbuffers::Offset<quarvex::Schedule> CreateScheduleTable(flatbuffers::FlatBufferBuilder& builder,
                                                           uint64_t scheduletoken, const std::string& name,
                                                           const std::vector<bool>& schedule);

// The node token is never sent.
flatbuffers::Offset<quarvex::SMTPServer> CreateSMTPServerTable(
    flatbuffers::FlatBufferBuilder& builder, uint64_t token, const std::string& name, const std::string& host,
    uint16_t port, const std::string& username, const std::string& password, const std::string& senderemail,
    const std::string& sendername);

}  // namespace quarvex::client::requests
