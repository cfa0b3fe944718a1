/*
 * Stateless helpers that test, filter or convert text in a single forward pass, building any
 * result as they go. Hexadecimal decoding and percent-encoding rely on the file-local character
 * helpers, which compare ASCII ranges directly and so give the same answer in every locale. The
 * narrow/wide conversions instead follow the C locale in force at the time of the call.
 */
#include "utility/text.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <ctime>

namespace utility {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Digits map to 0..15, so a negative value can mark a non-digit.
  return -1;
}

bool IsAlphanumericAscii(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

const std::string& ToString(bool value) {
  // Function-local statics are built once and live until program exit, which keeps the returned
  // reference valid.
  static const std::string kTrue = "true";
  static const std::string kFalse = "false";
  return value ? kTrue : kFalse;
}

bool ToBool(std::string_view text) {
  return !text.empty() && (text[0] == 't' || text[0] == 'T' || text[0] == '1');
}

std::vector<std::string> Split(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(delimiters, start);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    // Adjacent delimiters give stop == start and add nothing: "a,,b" split at ',' yields "a" and
    // "b".
    if (stop > start) pieces.emplace_back(text.substr(start, stop - start));
    // Steps over the delimiter; after the last piece this lands past the end and finishes the
    // loop.
    start = stop + 1;
  }
  return pieces;
}

std::vector<std::string> Split(std::string_view text, char delimiter) {
  // The view points at the by-value parameter, which is fine because the pieces are copies.
  return Split(text, std::string_view(&delimiter, 1));
}

std::string RemoveChars(std::string_view text, std::string_view characters) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (characters.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

bool IsNumber(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<uint8_t> HexToBytes(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    // Checked before combining, since a -1 would corrupt the byte; pairs decoded earlier are kept.
    if (high < 0 || low < 0) break;
    out.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    if (IsAlphanumericAscii(c)) {
      out.push_back(c);
    } else {
      // Where char is signed, bytes from 0x80 up are negative and would index outside kHex;
      // unsigned, 0xE9 becomes "%E9".
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each input character is examined once and output is never rescanned, so an added '&' is not
    // escaped again.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string ToUtcText(int64_t time) {
  const int64_t seconds = time / 10'000'000;
  // The microseconds left after whole seconds: 15,000,000 gives 1 second and 1,500,000 - 1,000,000
  // = 500,000.
  const int64_t micros = time / 10 - seconds * 1'000'000;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  if (gmtime_r(&t, &fields) == nullptr) return {};
  char text[96];
  std::snprintf(text, sizeof text, "%lld-%02d-%02dT%02d:%02d:%02d.%06lldZ",
                static_cast<long long>(fields.tm_year) + 1900, fields.tm_mon + 1, fields.tm_mday,
                fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<long long>(micros));
  return text;
}

std::string ToString8(std::wstring_view text) {
  std::string out;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (wchar_t c : text) {
    const size_t n = std::wcrtomb(bytes, c, &state);
    // One unconvertible character discards everything converted so far, unlike ToWString, which
    // keeps its prefix.
    if (n == static_cast<size_t>(-1)) return {};
    out.append(bytes, n);
  }
  return out;
}

std::wstring ToWString(std::string_view text) {
  std::wstring out;
  std::mbstate_t state{};
  size_t at = 0;
  while (at < text.size()) {
    wchar_t c = 0;
    // The shared state carries shift information from one character to the next; n is the number
    // of bytes consumed.
    const size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
    // 0: a NUL; -1: invalid; -2: incomplete at the end of the text.
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) break;
    out.push_back(c);
    at += n;
  }
  return out;
}

}  // namespace utility
