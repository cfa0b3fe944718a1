#pragma once
// Random data helpers.

#include <cstdint>
#include <string>

namespace utility {

// Text of `length` characters drawn uniformly from [0-9A-Za-z] with a cryptographically
// secure source; it also serves as a Digest client nonce.
std::string GenerateRandomString(uint32_t length);

}  // namespace utility
