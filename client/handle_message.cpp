// A stand-in receive dispatch: routes the replies of KeepAlive and Subscribe to their tables
// and ignores every other frame. The full dispatch replaces this file.
#include <cstring>
#include <span>
#include <vector>

#include "client/client.h"
#include "client/schema/common_generated.h"
#include "client/schema/state_generated.h"
#include "client/schema/verify.h"

namespace quarvex::client {

namespace {

// Bodies are read from an 8-aligned copy, never in place behind the frame header.
std::vector<uint64_t> AlignedCopy(const uint8_t* payload, size_t size) {
  std::vector<uint64_t> copy((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (size != 0) std::memcpy(copy.data(), payload, size);
  return copy;
}

template <typename T>
T ErrorReply(const uint8_t* payload, size_t size) {
  const std::vector<uint64_t> copy = AlignedCopy(payload, size);
  const auto* reply =
      schema::ReadBody<quarvex::ErrorResponse>({reinterpret_cast<const uint8_t*>(copy.data()), size});
  if (!reply) return T(Error(4, std::string(ResponseTypeName<T>()) + " Verification failed"));
  return T(Error(reply->code(), reply->text() ? reply->text()->str() : std::string()));
}

}  // namespace

void Client::HandleMessage(bool error, bool /*compressed*/, quarvex::Message message, uint16_t sequence,
                           const uint8_t* payload, size_t size) {
  switch (static_cast<uint16_t>(message)) {
    case kinds::keepalive::message:
      keepaliverequests_.Set(sequence, error ? ErrorReply<KEEPALIVERESPONSE>(payload, size) : KEEPALIVERESPONSE());
      break;
    case kinds::subscribe::message: {
      if (error) {
        subscriberequests_.Set(sequence, ErrorReply<SUBSCRIBERESPONSE>(payload, size));
        break;
      }
      const std::vector<uint64_t> copy = AlignedCopy(payload, size);
      const bool verified =
          schema::VerifyBody<quarvex::SubscribeResponse>({reinterpret_cast<const uint8_t*>(copy.data()), size});
      subscriberequests_.Set(sequence, verified ? SUBSCRIBERESPONSE()
                                                : SUBSCRIBERESPONSE(Error(4, "SubscribeResponse verification failed")));
      break;
    }
    default:
      break;
  }
}

}  // namespace quarvex::client
