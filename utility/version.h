#pragma once
// The protocol version value: three unsigned numbers, ordered field by field.

#include <compare>
#include <cstdint>
#include <string>

namespace utility {

struct Version {
  Version() = default;
  // Brace initialisers: glibc's major()/minor() macros would swallow parentheses.
  Version(uint32_t major_number, uint32_t minor_number, uint32_t build_number)
      : major{major_number}, minor{minor_number}, build{build_number} {}

  friend bool operator==(const Version&, const Version&) = default;
  friend std::strong_ordering operator<=>(const Version&, const Version&) = default;

  // "major.minor.build" in unsigned decimal, e.g. "1.44.0".
  std::string ToString() const;

  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

}  // namespace utility
