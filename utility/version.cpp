/*
 * Formats a version as its three numbers joined by dots.
 */
#include "utility/version.h"

namespace utility {

std::string Version::ToString() const {
  return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(build);
}

}  // namespace utility
