#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks) over libcrypto's BIOs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utility {

std::string Base64Encode(std::string_view text);
std::string Base64Encode(const void* data, uint32_t length);

// Empty when the text is empty, its length is not a multiple of 4, or the decoder fails.
std::vector<uint8_t> Base64Decode(std::string text);

// An alphanumeric character, "+" or "/"; "=" is not.
bool IsBase64(char c);

}  // namespace utility
