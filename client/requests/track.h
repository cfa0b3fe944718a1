#pragma once
// Track requests.

// clang-format off
#define QUARVEX_REQUESTS_TRACK(X) 
// clang-format on
