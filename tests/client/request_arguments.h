#pragma once
// Which field each argument of a wide request fills, as a table: argument n (from 1) -> its
// voffset. The arguments' types come from the request's row, so the table holds only the
// voffsets. One connection sends the baseline call and then one call per argument with that
// argument alone changed to a marked value; the marked field must appear at its voffset (a
// scalar), or hold the mark there (a string or list, which the baseline already writes), and
// nothing else may change.
//
//   TEST_F(RequestArgumentsTest, AddGroup) {
//     ExpectArgumentFields<signatures::AddGroup>(1, VerifierOf<quarvex::AddGroupRequest>(), {4, 30, 32, ...},
//                                                {}, QUARVEX_REQUEST_TUPLE_CALL(AddGroup));
//   }

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/request_operations.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {

// signatures::<Operation> is the function type of the operation's parameters.
namespace signatures {
#define QUARVEX_REQUEST_SIGNATURE(Operation, request, parameters, arguments) using Operation = void parameters;
QUARVEX_REQUEST_OPERATIONS(QUARVEX_REQUEST_SIGNATURE)
#undef QUARVEX_REQUEST_SIGNATURE
}  // namespace signatures

template <typename Signature>
struct ArgumentTuple;
template <typename... Parameters>
struct ArgumentTuple<void(Parameters...)> {
  using type = std::tuple<std::decay_t<Parameters>...>;
};
template <typename Signature>
using ArgumentsOf = typename ArgumentTuple<Signature>::type;

// Calls the future overload with the tuple's elements.
#define QUARVEX_REQUEST_TUPLE_CALL(Operation)                                                         \
  [](::quarvex::client::Client& client, const auto& arguments) {                                      \
    std::apply([&client](const auto&... values) { client.Operation(values...); }, arguments);        \
  }

namespace marks {

inline constexpr uint64_t kBits = 0x5A5A5A5A5A5A5A5Aull;  // truncated to each scalar's width
inline const std::string kText = "mark";

template <typename T>
T Marked() {
  if constexpr (std::is_same_v<T, bool>) {
    return true;
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    return static_cast<T>(kBits);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return kText;
  } else {
    return T{Marked<typename T::value_type>()};
  }
}

template <typename T, bool = std::is_enum_v<T>>
struct Integer {
  using type = T;
};
template <typename T>
struct Integer<T, true> {
  using type = std::underlying_type_t<T>;
};

// Whether the field at `voffset` of `table` holds Marked<T>().
template <typename T>
bool HoldsMark(const flatbuffers::Table& table, uint16_t voffset) {
  if constexpr (std::is_same_v<T, bool>) {
    return table.CheckField(voffset) && table.GetField<uint8_t>(voffset, 0) == 1;
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    using Stored = std::make_unsigned_t<typename Integer<T>::type>;
    return table.CheckField(voffset) && table.GetField<Stored>(voffset, 0) == static_cast<Stored>(kBits);
  } else if constexpr (std::is_same_v<T, std::string>) {
    const auto* text = table.GetPointer<const flatbuffers::String*>(voffset);
    return text != nullptr && text->str() == kText;
  } else if constexpr (std::is_same_v<typename T::value_type, std::string>) {
    return Texts(table.GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(voffset)) ==
           T{kText};
  } else {
    using Element = typename T::value_type;
    return Values(table.GetPointer<const flatbuffers::Vector<Element>*>(voffset)) == T{Marked<Element>()};
  }
}

template <typename T>
constexpr bool kScalar = std::is_enum_v<T> || std::is_arithmetic_v<T>;

}  // namespace marks

class RequestArgumentsTest : public ConnectionTest {
 protected:
  // `voffsets[n - 1]` is the field of argument n; `baseline` the arguments of the unmarked
  // call (value-initialised unless the test sets some).
  template <typename Signature, typename Call>
  void ExpectArgumentFields(uint16_t message, BodyVerifier verify, const std::vector<uint16_t>& voffsets,
                            const ArgumentsOf<Signature>& baseline, Call call) {
    using Arguments = ArgumentsOf<Signature>;
    constexpr size_t kCount = std::tuple_size_v<Arguments>;
    ASSERT_EQ(voffsets.size(), kCount) << "one voffset per argument";
    ASSERT_EQ(Connect(), boost::system::error_code());
    call(*client_, baseline);
    for (size_t index = 0; index < kCount; ++index) {
      Arguments marked = baseline;
      ForArgument(marked, index, [](auto& value) { value = marks::Marked<std::decay_t<decltype(value)>>(); });
      call(*client_, marked);
    }
    ASSERT_TRUE(server_.WaitForFrameCount(kCount + 1));
    const std::vector<quarvex::test::Frame> frames = server_.Frames();
    ASSERT_EQ(frames.size(), kCount + 1);

    std::vector<std::vector<uint64_t>> bodies;  // aligned copies, as a server would verify them
    for (const quarvex::test::Frame& frame : frames) {
      ASSERT_EQ(frame.message, message);
      bodies.emplace_back((frame.body.size() + 7) / 8);
      std::memcpy(bodies.back().data(), frame.body.data(), frame.body.size());
      ASSERT_TRUE(verify(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bodies.back().data()),
                                                  frame.body.size())));
    }
    auto body = [&](size_t at) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bodies[at].data()), frames[at].body.size());
    };
    const std::vector<uint16_t> unmarked = PresentVoffsets(body(0));
    for (size_t index = 0; index < kCount; ++index) {
      SCOPED_TRACE("argument " + std::to_string(index + 1) + " -> voffset " + std::to_string(voffsets[index]));
      const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(body(index + 1).data());
      bool scalar = false;
      bool holds = false;
      ForArgument(baseline, index, [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        scalar = marks::kScalar<T>;
        holds = marks::HoldsMark<T>(*table, voffsets[index]);
      });
      EXPECT_TRUE(holds);
      std::vector<uint16_t> expected = unmarked;
      if (scalar) {
        expected.push_back(voffsets[index]);
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      }
      EXPECT_EQ(PresentVoffsets(body(index + 1)), expected);
    }
  }

 private:
  template <typename Tuple, typename Visit>
  static void ForArgument(Tuple& arguments, size_t index, Visit visit) {
    std::apply(
        [&](auto&... values) {
          size_t at = 0;
          ((at++ == index ? visit(values) : void()), ...);
        },
        arguments);
  }
};

}  // namespace quarvex::client::testing
