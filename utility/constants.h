#pragma once
// The library's shared constants.

#include <cstdint>
#include <string>
#include <string_view>

namespace utility {

inline constexpr std::string_view kCancelledText = "Cancelled";
inline constexpr std::string_view kOnvifProfileSchemaUri = "http://www.onvif.org/ver10/schema/Profile";
inline constexpr std::string_view kOnvifReceiverSchemaUri =
    "http://www.onvif.org/ver10/schema/Receiver";
// libcurl's text for CURLE_COULDNT_CONNECT, taken at start-up.
extern const std::string kConnectionFailedText;
inline constexpr std::string_view kUserAgentHeader = "User-Agent: Quarvex";
inline constexpr uint64_t kMagicNumber = 0x1234;

}  // namespace utility
