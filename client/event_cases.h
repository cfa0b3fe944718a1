#pragma once
// The cases of the server events: one EventCase<number> per event that the dispatch reads,
// each a plain function defined in one of the event_cases_*.cpp units (by number range), so
// that the schema headers and the reading of ~140 tables are compiled once, not in every
// instantiation of the dispatch. Every case tests the header's error bit, verifies the body
// against the event's root table, checks the fields the event needs, reads the arguments
// within the frame's decode budget and calls the callback once; anything else drops the frame.

#include <cstdint>

#include "client/dispatch_buffers.h"

namespace quarvex::client {

class Client;

// The case of one event; a number without a specialisation has no case and is dropped.
template <uint16_t number>
struct EventCase;

// The table events, read by the pattern of event_case_reading.h.
// clang-format off
#define QUARVEX_TABLE_EVENTS(X) \
  X(117) X(118) \
  X(8001) X(8002) X(8003) X(8004) X(8005) X(8006) X(8007) X(8008) X(8009) X(8011) \
  X(8016) X(8017) X(8018) X(8019) X(8020) X(8021) X(8022) X(8023) X(8024) X(8025) X(8026) X(8027) \
  X(8028) X(8029) X(8030) X(8031) X(8032) X(8033) X(8034) X(8035) X(8036) X(8037) X(8038) X(8039) \
  X(8040) X(8041) X(8042) X(8043) X(8044) X(8045) X(8046) X(8047) X(8048) X(8049) X(8050) X(8051) X(8052) \
  X(8056) X(8057) X(8058) X(8059) X(8060) X(8061) X(8062) X(8063) X(8064) X(8065) \
  X(8067) X(8068) X(8069) X(8070) X(8071) X(8072) X(8073) X(8074) X(8075) X(8076) X(8077) X(8078) \
  X(8079) X(8080) X(8081) X(8082) X(8083) X(8084) \
  X(8087) X(8088) X(8089) X(8090) X(8091) X(8092) X(8093) X(8094) X(8095) X(8096) X(8097) X(8098) \
  X(8099) X(8100) X(8101) \
  X(8105) X(8106) X(8107) X(8108) X(8109) X(8110) \
  X(8112) X(8113) X(8114) X(8115) X(8116) X(8117) X(8118) X(8119) X(8120) X(8121) X(8122) X(8123) \
  X(8124) X(8125) X(8126) X(8127) X(8128) X(8129) X(8130) X(8131) \
  X(8133) X(8134) X(8135) X(8136) X(8137) X(8138) X(8139) X(8140) X(8141) X(8142) X(8143) X(8144) \
  X(8145) X(8146) X(8147) X(8148) X(8149) X(8150) X(8151)
// clang-format on

// The stream events: the frames of a stream (a length-prefixed table, then the media bytes),
// its codec changes and its end (event_cases_streams.cpp).
#define QUARVEX_STREAM_EVENTS(X) \
  X(8000) X(8010) X(8012) X(8013) X(8014) X(8015) X(8054) X(8066) X(8085) X(8086) X(8132)

#define QUARVEX_DECLARE_EVENT_CASE(number)                             \
  template <>                                                          \
  struct EventCase<number> {                                           \
    static void Handle(Client& client, bool error, FrameBody& body); \
  };
QUARVEX_TABLE_EVENTS(QUARVEX_DECLARE_EVENT_CASE)
QUARVEX_STREAM_EVENTS(QUARVEX_DECLARE_EVENT_CASE)
#undef QUARVEX_DECLARE_EVENT_CASE

template <uint16_t number>
concept HasEventCase = requires { EventCase<number>{}; };

}  // namespace quarvex::client
