#pragma once
// What a request operation puts on the wire, as a table: one row per call, checked for both
// overloads (future and callback) against the fake server. A row names the message number,
// the voffsets present in the body's root table and checks their values through the generated
// accessors; a header-only request has no verifier and must send exactly the 12-byte header.
// Both requests must then wait in the pending table of the row's message number, whose
// time-out must be the request-kind list's.
//
// Rows live in request_fields_<group>_test.cpp, each file one QUARVEX_REQUEST_ROWS over its
// rows (a parametrised RequestFieldsTest, and the rows registered for the tests that walk every
// request kind):
//
//   const RequestRow kAddRows[] = {
//     {"AddGroupEmpty", 1, QUARVEX_REQUEST_CALL(AddGroup, quarvex::GROUP{}),
//      VerifierOf<quarvex::AddGroupRequest>(), {4, 6},
//      [](const uint8_t* body) { EXPECT_EQ(flatbuffers::GetRoot<quarvex::AddGroupRequest>(body)->name()->str(), ""); }},
//   };
//   QUARVEX_REQUEST_ROWS(Add, kAddRows)

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include "client/client.h"
#include "tests/client/connection_fixture.h"
#include "tests/client/table_fields.h"

namespace quarvex::client::testing {

// Calls one overload of a request operation: the future form, or the callback form, whose
// callback hands the response's error to `done`. The arguments are evaluated at each call (rows
// live at namespace scope, so nothing is captured).
using Completed = std::function<void(const Error& error)>;
using RequestCall = std::function<void(Client& client, bool callback, const Completed& done)>;

#define QUARVEX_REQUEST_CALL(Operation, ...)                                                              \
  [](::quarvex::client::Client& client, bool callback, const ::quarvex::client::testing::Completed& done) { \
    if (callback) {                                                                                       \
      client.Operation(__VA_ARGS__ __VA_OPT__(, )[done](std::chrono::nanoseconds, const auto& response) { \
        done(response.error);                                                                             \
      });                                                                                                 \
    } else {                                                                                              \
      client.Operation(__VA_ARGS__);                                                                      \
    }                                                                                                     \
  }

// Verifies a body as the root table T; null for a header-only request.
using BodyVerifier = bool (*)(std::span<const uint8_t> body);

template <typename T>
BodyVerifier VerifierOf() {
  return [](std::span<const uint8_t> body) {
    flatbuffers::Verifier verifier(body.data(), body.size());
    return verifier.VerifyBuffer<T>(nullptr);
  };
}

// A verified body's root table, for a row's checks.
template <typename T>
const T* Root(const uint8_t* body) {
  return flatbuffers::GetRoot<T>(body);
}

// Empty list arguments, for the rows that leave a list out.
inline const std::vector<uint64_t> kNoTokens;
inline const std::vector<std::string> kNoTexts;
inline const std::vector<uint8_t> kNoBytes;

struct RequestRow {
  std::string name;  // the test's name: letters, digits and '_'
  uint16_t message;
  RequestCall call;
  BodyVerifier verify;           // nullptr: header only
  std::vector<uint16_t> present;  // voffsets present in the root table, ascending
  std::function<void(const uint8_t* body)> check{};  // values, through the generated accessors
};

// Rows print as their names in test listings.
inline void PrintTo(const RequestRow& row, std::ostream* os) { *os << row.name; }

// The voffsets of the fields present in a verified body's root table, ascending.
std::vector<uint16_t> PresentVoffsets(std::span<const uint8_t> body);

// For the checks of nested tables and lists: PresentFields(table) gives a nested table's
// voffsets; Values and Texts copy a vector field (empty when absent) for one comparison.
using quarvex::testing::PresentFields;

template <typename T>
std::vector<T> Values(const flatbuffers::Vector<T>* values) {
  return values == nullptr ? std::vector<T>{} : std::vector<T>(values->begin(), values->end());
}

inline std::vector<std::string> Texts(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* texts) {
  std::vector<std::string> result;
  if (texts != nullptr) {
    for (const flatbuffers::String* text : *texts) result.push_back(text->str());
  }
  return result;
}

std::string RowName(const ::testing::TestParamInfo<RequestRow>& info);

// Every group's rows, for the tests that walk all request kinds; each group registers its
// rows with QUARVEX_REQUEST_ROWS.
const std::vector<const RequestRow*>& RegisteredRows();
bool RegisterRows(std::span<const RequestRow> rows);

#define QUARVEX_REQUEST_ROWS(Group, rows)                                                       \
  INSTANTIATE_TEST_SUITE_P(Group, RequestFieldsTest, ::testing::ValuesIn(rows), RowName);       \
  [[maybe_unused]] const bool kRegistered##Group = ::quarvex::client::testing::RegisterRows(rows);

class RequestFieldsTest : public ConnectionTest, public ::testing::WithParamInterface<RequestRow> {};

}  // namespace quarvex::client::testing
