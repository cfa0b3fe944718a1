#pragma once
// Add requests.

// clang-format off
#define QUARVEX_REQUESTS_ADD(X) 
// clang-format on
