// Compile-time checks that every row of the request-kind list names a complete record with the
// operations the pending tables and the dispatch rely on.
#include "client/response_records.h"

#include <algorithm>
#include <type_traits>

namespace quarvex::client {
namespace {

#define QUARVEX_CHECK_RECORD(number, Request, request, RECORD, shape, reply, timeout)        \
  static_assert(std::is_constructible_v<RECORD, const Error&>, #RECORD " from an Error");  \
  static_assert(std::is_default_constructible_v<RECORD>, #RECORD " by default");           \
  static_assert(std::is_copy_constructible_v<RECORD>, #RECORD " copyable");                \
  static_assert(std::is_same_v<decltype(RECORD::error), Error>, #RECORD " carries an Error named error"); \
  static_assert(timeout > 0, #Request " waits for its reply");
QUARVEX_REQUEST_KINDS(QUARVEX_CHECK_RECORD)
#undef QUARVEX_CHECK_RECORD

// A record is declared by the first row that names it; only the rows marked Shared repeat it.
constexpr bool EachRecordDeclaredOnce() {
  for (size_t i = 0; i < kRequestKinds.size(); ++i) {
    const bool seen = std::any_of(kRequestKinds.begin(), kRequestKinds.begin() + i,
                                  [&](const RequestKind& k) { return k.record == kRequestKinds[i].record; });
    if (seen != (kRequestKinds[i].shape == RecordShape::Shared)) return false;
  }
  return true;
}
static_assert(EachRecordDeclaredOnce());

}  // namespace
}  // namespace quarvex::client
