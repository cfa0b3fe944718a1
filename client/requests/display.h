#pragma once
// Display, GUI-order and media-profile requests.

// clang-format off
#define QUARVEX_REQUESTS_DISPLAY(X) 
// clang-format on
