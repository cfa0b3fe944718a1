#pragma once
// Device-control requests.

// clang-format off
#define QUARVEX_REQUESTS_DEVICE(X) 
// clang-format on
