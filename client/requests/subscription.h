#pragma once
// Subscription requests.

// clang-format off
#define QUARVEX_REQUESTS_SUBSCRIPTION(X) 
// clang-format on
