#pragma once
// Message bodies that carry the server's log, built the way the server builds them.

#include <cstdint>
#include <string>
#include <vector>

namespace quarvex::test {

inline constexpr uint16_t kKeepAliveMessage = 27;
inline constexpr uint16_t kSubscribeMessage = 37;
inline constexpr uint16_t kGoodbyeEvent = 8006;
inline constexpr uint16_t kServerLogEvent = 8039;

struct LogLine {
  uint64_t time = 0;
  uint8_t severity = 0;
  std::string message;
};

// A SubscribeResponse body with the fields a client requires, empty lists and `log`.
std::vector<uint8_t> BuildStateWithLog(const std::vector<LogLine>& log);
// The body of the live log event (a LogMessage table).
std::vector<uint8_t> BuildLogEvent(const LogLine& line);

}  // namespace quarvex::test
