#pragma once
// Change requests.

// clang-format off
#define QUARVEX_REQUESTS_CHANGE(X) 
// clang-format on
