#pragma once
// Remove requests.
#include <cstdint>
// clang-format off
#define QUARVEX_REQUESTS_REMOVE(X) \
  X(RemoveFile, removefile, (uint64_t token), (token))
// clang-format on
