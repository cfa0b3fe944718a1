// The server-state writer: a state written and read back through the receive dispatch is
// the state that went in; what an empty state still writes; the API state's default of 2; the
// position; and a builder that held another message.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/pfr/core.hpp>

#include "client/records_compare.h"
#include "client/response_records.h"
#include "client/schema/state_generated.h"
#include "client/server_state.h"
#include "client/state_responses.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/dispatch_client/state_bodies.h"
#include "support/dispatch_client/state_payload.h"

namespace quarvex::client {
namespace {

using Bytes = std::vector<uint8_t>;

// These traits sort a field's type by its shape, so that Same and its helpers can branch with if
// constexpr. Each primary template says false, and one partial specialisation says true for its
// own container. A container type without a trait here falls through to the record branch of Same.
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<boost::optional<T>> : std::true_type {};
template <typename T>
struct IsArray : std::false_type {};
template <typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <typename T>
struct IsPair : std::false_type {};
template <typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V>
struct IsMap<std::map<K, V>> : std::true_type {};

// Declared ahead because SameFields and Same call each other. For fields such as int or
// std::string, argument-dependent lookup does not search this namespace, so SameFields must
// already see the name.
template <typename T>
bool Same(const T& a, const T& b);

// The fold expands to one Same call per field index: a record of three fields compares fields 0, 1
// and 2 and stops at the first difference. A record without fields counts as equal.
template <typename T, size_t... I>
bool SameFields(const T& a, const T& b, std::index_sequence<I...>) {
  return (Same(boost::pfr::get<I>(a), boost::pfr::get<I>(b)) && ...);
}

// Every member of every nested record, including those the comparison operators leave out.
template <typename T>
bool Same(const T& a, const T& b) {
  if constexpr (IsVector<T>::value || IsArray<T>::value || IsMap<T>::value) {
    // The loop below tests only a's end, so unequal sizes must return first or y would run past
    // b's end. Maps iterate in key order, which lines up equal keys.
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      // Iterators of std::vector<bool> yield proxy objects instead of bool references. Without the
      // casts, Same would be instantiated for the proxy type and take it for a record.
      if constexpr (std::is_same_v<T, std::vector<bool>>) {
        if (bool(*x) != bool(*y)) return false;
      } else if (!Same(*x, *y)) {
        return false;
      }
    }
    return true;
  } else if constexpr (IsOptional<T>::value) {
    // Both must be set or both empty. The !a test keeps two empty optionals from being
    // dereferenced.
    return bool(a) == bool(b) && (!a || Same(*a, *b));
  } else if constexpr (IsPair<T>::value) {
    return Same(a.first, b.first) && Same(a.second, b.second);
  } else if constexpr (std::is_scalar_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, utility::Version>) {
    // Leaves of the recursion. Floating-point values need exact equality, so a NaN would differ
    // even from itself; enums count as scalars.
    return a == b;
  } else {
    // Whatever is left must be an aggregate whose fields boost::pfr can count. A new field type
    // that is not one needs its own branch above.
    return SameFields(a, b, std::make_index_sequence<boost::pfr::tuple_size_v<T>>());
  }
}

// Whether the record library compares T (element-wise for lists and optionals).
template <typename T>
constexpr bool Compared() {
  // The element type is asked because operator== of a vector can look usable in a requires
  // expression even when its elements have none, and would then fail to compile once called.
  if constexpr (IsVector<T>::value || IsOptional<T>::value) {
    return Compared<typename T::value_type>();
  } else {
    return requires(const T& a) { a == a; };
  }
}

// Same finds differences in fields that a record's own operator== skips; the second check makes
// that operator agree wherever there is one.
template <typename T>
void ExpectSameMember(const T& read, const T& written, const char* member) {
  EXPECT_TRUE(Same(read, written)) << member;
  if constexpr (Compared<T>()) {
    EXPECT_TRUE(read == written) << member;
  }
}

SUBSCRIBERESPONSE ThroughDispatch(const Bytes& body) {
  testing::DispatchClient client;
  client.HandleMessage(false, false, 37, 77, body);
  const auto& records = client.subscriberequests_.Records();
  // EXPECT rather than ASSERT, since ASSERT returns without a value. With no record, the error
  // response below has code 1, which makes ExpectSameState stop at its first check.
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? SUBSCRIBERESPONSE(Error(1, "no reply")) : records.front().second;
}

Bytes Written(const SUBSCRIBEPAYLOAD& payload) {
  flatbuffers::FlatBufferBuilder fbb;
  payload.PackSubscribeResponse(fbb);
  // The bytes are copied out because the buffer belongs to the local builder and goes with it.
  return Bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

// Expands only where variables called read and written are in scope. The field's name becomes the
// failure message.
#define QUARVEX_EXPECT_SAME(type, name) ExpectSameMember<type>(read.name, written.name, #name);

void ExpectSameState(const SUBSCRIBERESPONSE& read, const SUBSCRIBEPAYLOAD& written) {
  // A failed ASSERT leaves this function only, so the fields of an error response are not compared
  // one by one.
  ASSERT_EQ(read.error.code, 0) << read.error.text;
  QUARVEX_SUBSCRIBE_STATE(QUARVEX_EXPECT_SAME, QUARVEX_EXPECT_SAME)
}

// A list that is empty on both sides would compare equal even if the writer dropped that field.
// This check makes the round trip below prove something for each vector.
template <typename T>
void ExpectPopulated(const T& value, const char* member) {
  if constexpr (IsVector<T>::value) {
    EXPECT_FALSE(value.empty()) << member;
  }
}
#define QUARVEX_EXPECT_POPULATED(type, name) ExpectPopulated<type>(payload.name, #name);

TEST(StateWriter, PopulatedStateReadsBackThroughTheDispatchUnchanged) {
  const SUBSCRIBEPAYLOAD payload = testing::PopulatedPayload();
  QUARVEX_SUBSCRIBE_STATE(QUARVEX_EXPECT_POPULATED, QUARVEX_EXPECT_POPULATED)
  ExpectSameState(ThroughDispatch(Written(payload)), payload);
}

// A state a server built by hand reads the same after it is written again.
TEST(StateWriter, ServerBodyWrittenAgainReadsTheSame) {
  const SUBSCRIBERESPONSE first = DecodeSubscribeResponse(testing::BuildSubscribeBody());
  ASSERT_EQ(first.error.code, 0) << first.error.text;
  SUBSCRIBEPAYLOAD payload;
// The response and the payload are different types, so the state is carried over field by field,
// using the same field list as the comparison.
#define QUARVEX_COPY(type, name) payload.name = first.name;
  QUARVEX_SUBSCRIBE_STATE(QUARVEX_COPY, QUARVEX_COPY)
#undef QUARVEX_COPY
  ExpectSameState(ThroughDispatch(Written(payload)), payload);
}

// Collects the vtable slots that a table really stores. Slots start at 4, after two 16-bit sizes,
// and go up by 2, so slot 152 is field (152 - 4) / 2 = 74. GetOptionalFieldOffset gives 0 for a
// field that was not stored.
std::set<uint16_t> Present(const void* table, uint16_t last_voffset) {
  const auto* t = reinterpret_cast<const flatbuffers::Table*>(table);
  std::set<uint16_t> present;
  for (uint16_t voffset = 4; voffset <= last_voffset; voffset += 2) {
    if (t->GetOptionalFieldOffset(voffset) != 0) present.insert(voffset);
  }
  return present;
}

TEST(StateWriter, EmptyStateStillWritesEveryStringListAndSettingsTable) {
  const Bytes body = Written(SUBSCRIBEPAYLOAD{});
  const auto* root = flatbuffers::GetRoot<quarvex::SubscribeResponse>(body.data());
  // Strings and lists, the version, the MQTT and LDAP tables, and the API state 0 (its
  // default is 2). Every other scalar and the position are left out; 86 is never written.
  const std::set<uint16_t> expected = {4,  6,  8,  12, 14, 16, 20, 22, 24, 26, 28, 30, 32, 34, 36, 40, 42,
                                       50, 56, 58, 62, 66, 68, 70, 72, 74, 78, 80, 82, 84, 88, 90, 92, 100,
                                       102, 106, 108, 112, 114, 116, 118, 120, 122, 126, 128, 130, 134, 138, 140,
                                       142, 144, 146, 148, 150, 152};
  // Comparing whole sets catches a field written needlessly as well as one left out.
  EXPECT_EQ(Present(root, 152), expected);
  EXPECT_EQ(root->version()->major(), 0u);
  EXPECT_EQ(root->version()->build(), 0u);
  EXPECT_EQ(root->apistate(), 0);
  EXPECT_EQ(root->name()->size(), 0u);
  EXPECT_EQ(root->recordings()->size(), 0u);
  EXPECT_EQ(root->entries56()->size(), 0u);
  // Slots are counted anew inside each nested table: here 6 and 12 are not stored, and in the LDAP
  // table 4, 8 and 10 are not.
  EXPECT_EQ(Present(root->mqtt(), 14), (std::set<uint16_t>{4, 8, 10, 14}));
  EXPECT_EQ(Present(root->ldap(), 20), (std::set<uint16_t>{6, 12, 14, 16, 18, 20}));

  const SUBSCRIBERESPONSE read = ThroughDispatch(body);
  ExpectSameState(read, SUBSCRIBEPAYLOAD{});
  EXPECT_EQ(read.mqtt.port, 0);  // a present table, not the port of an absent one
}

TEST(StateWriter, ApiStateTwoIsTheDefault) {
  SUBSCRIBEPAYLOAD payload;
  payload.apistate = APIState{2};
  const Bytes body = Written(payload);
  // FlatBuffers leaves out a scalar equal to its schema default, so 2 leaves slot 112 empty and
  // the reader supplies it, while the 0 of an empty state has to be stored.
  EXPECT_FALSE(Present(flatbuffers::GetRoot<quarvex::SubscribeResponse>(body.data()), 152).contains(112));
  EXPECT_EQ(ThroughDispatch(body).apistate, APIState{2});
}

TEST(StateWriter, PositionAtZeroIsWrittenAndNoPositionIsNot) {
  SUBSCRIBEPAYLOAD payload;
  // A set optional holding zeros differs from an empty one: the first must produce a position, the
  // second must not.
  payload.latlong = LATLONG{0.0, 0.0};
  const Bytes at_zero = Written(payload);
  const auto* root = flatbuffers::GetRoot<quarvex::SubscribeResponse>(at_zero.data());
  ASSERT_NE(root->latlong(), nullptr);
  EXPECT_TRUE(ThroughDispatch(at_zero).latlong == LATLONG{});
  payload.latlong = boost::none;
  // The temporary buffer lives until the end of the full expression, which covers this null check.
  // A root pointer kept for a later statement would dangle.
  EXPECT_EQ(flatbuffers::GetRoot<quarvex::SubscribeResponse>(Written(payload).data())->latlong(), nullptr);
}

TEST(StateWriter, BuilderHoldingAnotherMessageIsClearedFirst) {
  const SUBSCRIBEPAYLOAD payload = testing::PopulatedPayload();
  flatbuffers::FlatBufferBuilder used;
  used.Finish(used.CreateString("another message"));
  payload.PackSubscribeResponse(used);
  // Compares bytes, not decoded states, so any remainder of the earlier message in the buffer
  // would show up.
  EXPECT_EQ(Bytes(used.GetBufferPointer(), used.GetBufferPointer() + used.GetSize()), Written(payload));
}

}  // namespace
}  // namespace quarvex::client
