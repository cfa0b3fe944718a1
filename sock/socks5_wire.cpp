/*
 * Builds the client's SOCKS5 messages as byte vectors and judges the proxy's reply to a request.
 * The builders put lengths into single bytes without checking them, so callers must first keep
 * names and credentials within 255 bytes. The reply evaluation keeps nothing between calls: it is
 * given all bytes received so far, starts again from the first, and tells either how many more to
 * read or what the outcome is.
 */
#include "sock/socks5_wire.h"

#include <arpa/inet.h>

namespace sock {
namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kAuthVersion = 1;
constexpr uint8_t kMethodNone = 0;
constexpr uint8_t kMethodPassword = 2;

// A missing field goes out like an empty one, as the single byte 00; "ab" becomes 02 61 62.
void PutField(std::vector<uint8_t>& out, const std::optional<std::string>& field) {
  const std::string text = field.value_or(std::string());
  out.push_back(static_cast<uint8_t>(text.size()));
  for (const char c : text) out.push_back(static_cast<uint8_t>(c));
}

std::string AddressText(int family, const uint8_t* bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(family, bytes, text, sizeof(text)) == nullptr) return {};
  return text;
}

}  // namespace

DESTADDRESS Socks5NameAddress(const std::string& name, uint16_t port) {
  DESTADDRESS destination{3, {}, port};
  destination.address.reserve(name.size() + 1);
  destination.address.push_back(static_cast<uint8_t>(name.size()));
  for (const char c : name) destination.address.push_back(static_cast<uint8_t>(c));
  return destination;
}

std::vector<uint8_t> Socks5Greeting(const SOCKSPARAMS& params) {
  if (params.username) return {kVersion, 2, kMethodNone, kMethodPassword};
  return {kVersion, 1, kMethodNone};
}

std::vector<uint8_t> Socks5AuthRequest(const SOCKSPARAMS& params) {
  std::vector<uint8_t> out{kAuthVersion};
  PutField(out, params.username);
  PutField(out, params.password);
  return out;
}

std::vector<uint8_t> Socks5Request(ROUTINGTYPE command, const DESTADDRESS& destination) {
  std::vector<uint8_t> out;
  // Six is the four leading bytes plus the two of the port; a name's length byte is already in
  // `address`.
  out.reserve(6 + destination.address.size());
  for (const uint8_t b : {kVersion, static_cast<uint8_t>(command), uint8_t{0}, destination.addresstype}) {
    out.push_back(b);
  }
  for (const uint8_t b : destination.address) out.push_back(b);
  out.push_back(static_cast<uint8_t>(destination.port >> 8));
  out.push_back(static_cast<uint8_t>(destination.port & 0xff));
  return out;
}

Socks5ReplyState EvaluateSocks5Reply(const std::vector<uint8_t>& received) {
  Socks5ReplyState state{Socks5ReplyState::kNeedMore, 0, 0, {}, 0};
  const size_t have = received.size();
  // Leaves the kind at its initial kNeedMore.
  const auto need = [&](size_t total) {
    state.more = total - have;
    return state;
  };
  if (have < 4) return need(4);
  if (received[0] != kVersion) {
    state.kind = Socks5ReplyState::kMalformed;
    return state;
  }
  // Decided before the address is looked at, so a refusal cut short after four bytes still counts
  // as one and the next destination gets its turn.
  if (received[1] != 0) {
    state.kind = Socks5ReplyState::kRefused;
    state.code = received[1];
    return state;
  }
  if (received[2] != 0) {
    state.kind = Socks5ReplyState::kMalformed;
    return state;
  }
  size_t address_start = 4;
  size_t address_size = 0;
  switch (received[3]) {
    case 1:
      address_size = 4;
      break;
    case 4:
      address_size = 16;
      break;
    case 3:
      if (have < 5) return need(5);
      address_start = 5;
      address_size = received[4];
      break;
    default:
      state.kind = Socks5ReplyState::kMalformed;
      return state;
  }
  // The 2 is the port. IPv4 gives 4 + 4 + 2 = 10, so after four bytes 6 more are asked for; a
  // nine-byte name gives 5 + 9 + 2 = 16.
  const size_t total = address_start + address_size + 2;
  if (have < total) return need(total);
  if (have > total) {
    state.kind = Socks5ReplyState::kMalformed;
    return state;
  }
  const uint8_t* address = received.data() + address_start;
  switch (received[3]) {
    case 1:
      state.host = AddressText(AF_INET, address);
      break;
    case 4:
      state.host = AddressText(AF_INET6, address);
      break;
    default:
      state.host.assign(reinterpret_cast<const char*>(address), address_size);
      break;
  }
  state.port = static_cast<uint16_t>(received[total - 2] << 8 | received[total - 1]);
  state.kind = Socks5ReplyState::kDone;
  return state;
}

}  // namespace sock
