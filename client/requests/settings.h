#pragma once
// Settings requests.

// clang-format off
#define QUARVEX_REQUESTS_SETTINGS(X) 
// clang-format on
