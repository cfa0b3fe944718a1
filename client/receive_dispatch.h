#pragma once
// The receive dispatch: every received frame, by its message number, either completes a
// waiting request (its record goes to the pending table of its kind) or calls one of the
// client's event callbacks. Frames with a number without a case, bodies that cannot be
// inflated, unreadable event bodies and events with the error bit are dropped silently; so is
// a frame for which the memory runs out (inflating it, copying out an event's values, or in
// an event's callback): no allocation failure leaves the dispatch.
//
// Dispatch<Client> works on any client type that has one pending table per request kind,
// named `<request>requests_` with Set(sequence, record), and the event callbacks of the
// implemented events. Routing is a direct lookup in two dense tables generated from the
// request kinds (response_kinds.h) and the events (event_kinds.h): adding a decoded reply is
// a specialisation of BodyDecoder, adding an event a specialisation of EventCase
// (event_cases.h). Events reach only clients derived from the protocol client.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/dispatch_buffers.h"
#include "client/error_reply.h"
#include "client/event_cases.h"
#include "client/event_kinds.h"
#include "client/response_decoders.h"
#include "client/response_kinds.h"
#include "client/response_records.h"
#include "client/state_responses.h"

namespace quarvex::client {

// The decoder of a reply body whose error bit is clear, one per record type that has one;
// a record without a specialisation has no decoder yet and its reply is dropped.
template <typename T>
struct BodyDecoder;

template <>
struct BodyDecoder<SUBSCRIBERESPONSE> {
  static SUBSCRIBERESPONSE Decode(std::span<const uint8_t> body) { return DecodeSubscribeResponse(body); }
};

template <>
struct BodyDecoder<GETSTATERESPONSE> {
  static GETSTATERESPONSE Decode(std::span<const uint8_t> body) { return DecodeGetStateResponse(body); }
};

#define QUARVEX_BODY_DECODER(RECORD, Function)                                      \
  template <>                                                                       \
  struct BodyDecoder<RECORD> {                                                      \
    static auto Decode(std::span<const uint8_t> body) { return Function(body); }   \
  };
QUARVEX_BODY_DECODERS(QUARVEX_BODY_DECODER)
#undef QUARVEX_BODY_DECODER

template <typename T>
concept HasBodyDecoder = requires(std::span<const uint8_t> body) { BodyDecoder<T>::Decode(body); };

// One response case: an error reply goes to HandleError, a header-only reply completes with
// success without its body being read, a reply with a body goes to its decoder.
template <typename T, ReplyBody reply, typename Table>
void HandleResponse(Table& table, bool error, uint16_t sequence, FrameBody& body) {
  if (error) {
    HandleError<T>(table, sequence, body.Read());
  } else if constexpr (reply == ReplyBody::Header) {
    table.Set(sequence, T());
  } else if constexpr (HasBodyDecoder<T>) {
    auto decoded = BodyDecoder<T>::Decode(body.Read());
    if constexpr (std::is_same_v<decltype(decoded), std::optional<T>>) {
      // A body that is not this reply's table may still be the server's error table.
      if (!decoded) {
        HandleError<T>(table, sequence, body.Read());
        return;
      }
      table.Set(sequence, std::move(*decoded));
    } else {
      table.Set(sequence, std::move(decoded));
    }
  }
}

// The routing tables.
template <typename Client>
class Routes {
 public:
  using Case = void (*)(Client&, bool error, uint16_t sequence, FrameBody& body);

  static constexpr uint16_t kLowCount = 137;      // 0 to 136
  static constexpr uint16_t kHighFirst = 8000;    // 8000 to 8151
  static constexpr uint16_t kHighCount = 152;

  // The case of `message`, or nullptr when the number has none (the frame is dropped).
  static Case Find(uint16_t message);

  static constexpr void Put(std::array<Case, kLowCount>& low, std::array<Case, kHighCount>& high, uint16_t message,
                            Case handler) {
    if (message < kLowCount) {
      low[message] = handler;
    } else {
      high[message - kHighFirst] = handler;
    }
  }

  // The case of an event number, or nullptr while the event has no case of its own. The
  // cases call the callbacks of the protocol client, so only clients derived from it get them.
  template <uint16_t number>
  static constexpr Case EventRoute() {
    if constexpr (HasEventCase<number> && std::is_base_of_v<::quarvex::client::Client, Client>) {
      return [](Client& client, bool error, uint16_t, FrameBody& body) {
        EventCase<number>::Handle(client, error, body);
      };
    } else {
      return nullptr;
    }
  }

  struct Tables {
    std::array<Case, kLowCount> low{};
    std::array<Case, kHighCount> high{};
  };

  static constexpr Tables Build() {
    Tables tables;
#define QUARVEX_ROUTE_RESPONSE(number, Request, request, RECORD, shape, reply, timeout)                            \
  Put(tables.low, tables.high, number, [](Client& client, bool error, uint16_t sequence, FrameBody& body) {       \
    HandleResponse<RECORD, ReplyBody::reply>(client.request##requests_, error, sequence, body);                     \
  });
    QUARVEX_REQUEST_KINDS(QUARVEX_ROUTE_RESPONSE)
#undef QUARVEX_ROUTE_RESPONSE
#define QUARVEX_ROUTE_EVENT(number, Name) Put(tables.low, tables.high, number, EventRoute<number>());
    QUARVEX_EVENT_KINDS(QUARVEX_ROUTE_EVENT)
#undef QUARVEX_ROUTE_EVENT
    return tables;
  }
};

template <typename Client>
inline constexpr typename Routes<Client>::Tables kRoutes = Routes<Client>::Build();

template <typename Client>
typename Routes<Client>::Case Routes<Client>::Find(uint16_t message) {
  if (message < kLowCount) return kRoutes<Client>.low[message];
  if (message >= kHighFirst && message - kHighFirst < kHighCount) return kRoutes<Client>.high[message - kHighFirst];
  return nullptr;
}

// Handles one received frame: called once per frame by the read handlers, with the header's
// error and compressed bits, its message number and sequence, and the body (valid during the
// call only).
template <typename Client>
void Dispatch(Client& client, DispatchBuffers& buffers, bool error, bool compressed, uint16_t message,
              uint16_t sequence, const uint8_t* data, size_t size) {
  const typename Routes<Client>::Case handler = Routes<Client>::Find(message);
  if (handler == nullptr) return;
  if (size > kMaxDispatchBody || (data == nullptr && size != 0)) return;
  // Running out of memory drops the frame, as an over-budget event is dropped; a reply's
  // decoder makes code 4 of the same failure itself, and a reply lost here ends by its time-out.
  try {
    std::span<const uint8_t> body(data, size);
    if (compressed) {
      std::optional<std::span<const uint8_t>> inflated = buffers.inflate.Inflate(data, size);
      if (!inflated || inflated->size() > kMaxDispatchBody) return;
      body = *inflated;
    }
    FrameBody frame(body, buffers.aligned);
    handler(client, error, sequence, frame);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace quarvex::client
