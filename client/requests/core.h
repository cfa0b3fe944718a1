#pragma once
// Keep-alive and subscription to the server's state.
#include "utility/version.h"
// clang-format off
#define QUARVEX_REQUESTS_CORE(X) \
  X(KeepAlive, keepalive, (), ()) \
  X(Subscribe, subscribe, (const utility::Version& version), (version))
// clang-format on
