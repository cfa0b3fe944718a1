#pragma once
// The 16-bit message number of every frame. A request and its reply share one number; the
// numbers themselves are listed with the request kinds (response_kinds.h) and the events.

#include <cstdint>

namespace quarvex {

enum class Message : uint16_t {};

}  // namespace quarvex
