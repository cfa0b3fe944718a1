// Entity tables shared by Add and Change requests.
#include "client/requests/entity_tables.h"

#include "client/schema/bookmarks_generated.h"
#include "client/schema/schedules_generated.h"

namespace quarvex::client::requests {

// Writes the tables for a bookmark, a schedule and a mail server into the caller's builder and
// returns each table's offset for the caller to place in its request. The caller must have no
// table or vector open on that builder, since FlatBuffers cannot nest them, and an offset holds
// only until the builder is cleared. Strings and vectors become named locals first because C++
// does not fix the order in which call arguments are evaluated, so creating them inside the call
// would leave the byte layout open.
flatbuffers::Offset<quarvex::Bookmark> CreateBookmarkTable(
    flatbuffers::FlatBufferBuilder& builder, uint64_t id, const std::string& title,
    const std::vector<uint64_t>& recordingtokens, const std::vector<uint64_t>& grouptokens,
    const std::vector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const std::string& message) {
  const auto messagestring = builder.CreateString(message);
  const auto users = builder.CreateVector(usertokens);
  const auto groups = builder.CreateVector(grouptokens);
  const auto recordings = builder.CreateVector(recordingtokens);
  const auto titlestring = builder.CreateString(title);
  return quarvex::CreateBookmark(builder, id, titlestring, recordings, groups, users, starttime, endtime,
                                 messagestring);
}

flatbuffers::Offset<quarvex::Schedule> CreateScheduleTable(flatbuffers::FlatBufferBuilder& builder,
                                                           uint64_t scheduletoken, const std::string& name,
                                                           const std::vector<bool>& schedule) {
  // A vector of bool has no byte array to copy from, so each flag is widened first: {true, false,
  // true} becomes 1, 0, 1.
  const std::vector<uint8_t> entries(schedule.begin(), schedule.end());
  const auto entryvector = builder.CreateVector(entries);
  const auto namestring = builder.CreateString(name);
  return quarvex::CreateSchedule(builder, scheduletoken, 0, namestring, entryvector, false);
}

flatbuffers::Offset<quarvex::SMTPServer> CreateSMTPServerTable(
    flatbuffers::FlatBufferBuilder& builder, uint64_t token, const std::string& name, const std::string& host,
    uint16_t port, const std::string& username, const std::string& password, const std::string& senderemail,
    const std::string& sendername) {
  const auto sendernamestring = builder.CreateString(sendername);
  const auto senderemailstring = builder.CreateString(senderemail);
  const auto passwordstring = builder.CreateString(password);
  const auto usernamestring = builder.CreateString(username);
  const auto hoststring = builder.CreateString(host);
  const auto namestring = builder.CreateString(name);
  // All six strings have the same offset type, so two swapped arguments would still compile and
  // put the text in the wrong field.
  return quarvex::CreateSMTPServer(builder, token, 0, namestring, hoststring, port, usernamestring, passwordstring,
                                   senderemailstring, sendernamestring);
}

}  // namespace quarvex::client::requests
