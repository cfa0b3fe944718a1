#pragma once
// Recording and recording-job requests.

// clang-format off
#define QUARVEX_REQUESTS_RECORDING(X) 
// clang-format on
