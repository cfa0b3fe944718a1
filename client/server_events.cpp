// Server event bodies.

#include "client/server_events.h"

#include "client/decode_budget.h"
#include "client/schema/common_generated.h"
#include "client/schema/verify.h"
#include "client/table_reading.h"

namespace quarvex::client {

// Verifies the body and reads it in place, then copies the text into an owning string, so the
// result can outlive `body`.
std::optional<ServerLogLine> DecodeServerLogMessage(std::span<const uint8_t> body) {
  const quarvex::LogMessage* line = schema::ReadBody<quarvex::LogMessage>(body);
  // An absent message drops the event; a present but empty one passes this test.
  if (line == nullptr || line->message() == nullptr) return std::nullopt;
  try {
    DecodeBudget budget(body.size());
    return ServerLogLine{line->time(), reading::As<Severity>(line->severity()),
                         reading::Text(line->message(), budget)};
  } catch (const DecodeBudgetExceeded&) {
    // An overrun budget ends here as an empty result, like a failed verification.
    return std::nullopt;
  }
}

}  // namespace quarvex::client
