#pragma once
// What a connected TCP socket still holds of the bytes it was given.

#include <cstddef>
#include <optional>

namespace platform {

// The bytes written to the connected TCP socket `handle` that its peer has not acknowledged
// yet, sent or not: they shrink as the peer's side takes them, also while the socket, whose
// buffer must first be largely free, accepts nothing new. Nothing where the system cannot tell.
// (Linux: SIOCOUTQ. On Windows the same count is the unsent bytes and SIO_TCP_INFO's
// BytesInFlight.)
std::optional<size_t> UnacknowledgedBytes(int handle);

}  // namespace platform
