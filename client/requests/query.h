#pragma once
// Query and file requests.

// clang-format off
#define QUARVEX_REQUESTS_QUERY(X) 
// clang-format on
