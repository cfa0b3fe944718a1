#pragma once
// What the event cases share: the pattern every table event follows and the small readers of
// the values that several events carry. Included only by the event_cases_*.cpp units.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/client.h"
#include "client/decode_budget.h"
#include "client/dispatch_buffers.h"
#include "client/event_cases.h"
#include "client/schema/common_generated.h"
#include "client/schema/verify.h"
#include "client/table_reading.h"

namespace quarvex::client::events {

using namespace reading;

// The event pattern: with the error bit clear and a body that verifies as `Table`, `read`
// checks the fields the event needs and calls the callback. A frame that would copy out more
// than its decode budget is dropped like one that failed verification.
template <typename Table>
void Run(Client& client, bool error, FrameBody& body, void (*read)(Client&, const Table&, DecodeBudget&)) {
  if (error) return;
  const std::span<const uint8_t> bytes = body.Read();
  const Table* table = schema::ReadBody<Table>(bytes);
  if (table == nullptr) return;
  try {
    DecodeBudget budget(bytes.size());
    read(client, *table, budget);
  } catch (const DecodeBudgetExceeded&) {
  }
}

// A nested log line is read only with its text; without it (or without the table) the frame
// is dropped.
inline bool HasLine(const quarvex::LogMessage* line) { return line != nullptr && line->message() != nullptr; }

inline boost::optional<uint64_t> Optional(const quarvex::OptionalUInt64* value) {
  if (value == nullptr) return boost::none;
  return value->value();
}

// A bound that the table stores as a plain integer: 0 means there is none.
inline boost::optional<uint64_t> NonZero(uint64_t value) {
  if (value == 0) return boost::none;
  return value;
}

inline boost::optional<double> Optional(const quarvex::OptionalFloat* value) {
  if (value == nullptr) return boost::none;
  return static_cast<double>(value->value());
}

inline boost::optional<bool> Optional(const quarvex::OptionalBool* value) {
  if (value == nullptr) return boost::none;
  return value->value();
}

inline boost::optional<std::string> OptionalText(const flatbuffers::String* text, DecodeBudget& budget) {
  if (text == nullptr) return boost::none;
  return Text(text, budget);
}

}  // namespace quarvex::client::events

// Defines the case of event `number`, whose body's root is `quarvex::Table`; the block that
// follows reads `table` (charging `budget`) and calls the callback on `client`.
#define QUARVEX_EVENT_CASE(number, Table)                                                                 \
  static void Read##number(Client& client, const quarvex::Table& table, DecodeBudget& budget);            \
  void EventCase<number>::Handle(Client& client, bool error, FrameBody& body) {                           \
    events::Run<quarvex::Table>(client, error, body, Read##number);                                       \
  }                                                                                                       \
  static void Read##number([[maybe_unused]] Client& client, [[maybe_unused]] const quarvex::Table& table, \
                           [[maybe_unused]] DecodeBudget& budget)
