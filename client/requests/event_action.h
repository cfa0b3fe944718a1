#pragma once
// Event-action requests.

// clang-format off
#define QUARVEX_REQUESTS_EVENT_ACTION(X) 
// clang-format on
