#pragma once
// Authentication requests. The client keeps no state of its own: what the texts and `number` carry is the caller's.
#include <cstdint>
#include <string>
// clang-format off
#define QUARVEX_REQUESTS_AUTHENTICATION(X) \
  X(Authenticate, authenticate, (const std::string& text1, const std::string& text2, const std::string& text3, const std::string& text4, uint16_t number), (text1, text2, text3, text4, number)) \
  X(GetAuthenticationNonce, getauthenticationnonce, (), ()) \
  X(AuthenticateDisplay, authenticatedisplay, (uint64_t number, const std::string& text), (number, text)) \
  X(AuthenticateNode, authenticatenode, (uint64_t number, const std::string& text), (number, text))
// clang-format on
