#pragma once
// Stream and search requests.

// clang-format off
#define QUARVEX_REQUESTS_STREAM(X) 
// clang-format on
