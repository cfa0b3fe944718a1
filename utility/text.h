#pragma once
// Small text helpers: truth values, splitting, hexadecimal, percent-encoding, XML escaping,
// UTC time text and narrow/wide conversion.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utility {

// "true" or "false"; the reference is to a constant, so no allocation per call.
const std::string& ToString(bool value);
// True when the text starts with 't', 'T' or '1'.
bool ToBool(std::string_view text);

// The non-empty pieces between any of the delimiter characters, in order.
std::vector<std::string> Split(std::string_view text, std::string_view delimiters);
std::vector<std::string> Split(std::string_view text, char delimiter);

// The text without any of the listed characters.
std::string RemoveChars(std::string_view text, std::string_view characters);

// True when every character is a decimal digit (so also for the empty text).
bool IsNumber(std::string_view text);

// Decodes pairs of hexadecimal digits (either case) from the start; stops at the first pair
// that is not hexadecimal and ignores a trailing single character.
std::vector<uint8_t> HexToBytes(std::string_view text);

// Keeps [A-Za-z0-9]; every other byte becomes "%XX" in upper-case hexadecimal.
std::string UrlEncode(std::string_view text);

// Escapes & " ' < > as entities (ampersands first, so nothing is escaped twice).
std::string XmlEscape(std::string_view text);

// 100-nanosecond units since 1970-01-01 UTC as "YYYY-MM-DDThh:mm:ss.uuuuuuZ".
std::string ToUtcText(int64_t time);

// Wide to narrow in the current C locale's multibyte encoding; empty when a character
// cannot be converted.
std::string ToString8(std::wstring_view text);
// Narrow to wide in the current C locale; stops at a NUL and, keeping what was converted,
// at a byte sequence the locale cannot convert.
std::wstring ToWString(std::string_view text);

}  // namespace utility
