#pragma once
// SOCKS5 messages (RFC 1928, user name and password per RFC 1929). Every multi-byte number
// goes most significant byte first. Pure byte work, no I/O.
//
// | Message            | Bytes                                                          |
// |--------------------|----------------------------------------------------------------|
// | greeting           | 05, method count, methods (00, then 02 with a user name)       |
// | method reply       | 05, method                                                     |
// | user/password      | 01, user length, user, password length, password               |
// | user/password reply| 01, status (00 success)                                        |
// | request            | 05, command, 00, address type, address, port (2)               |
// | reply              | 05, code (00 success), 00, address type, address, port (2)     |
// Address: type 1 four bytes, type 3 a length byte and the name, type 4 sixteen bytes.
// Example: CONNECT to 127.0.0.1:1080 is 05 01 00 01 7F 00 00 01 04 38.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sock {

enum ROUTINGTYPE : uint8_t { ROUTINGTYPE_CONNECT = 1 };

struct DESTADDRESS {
  uint8_t addresstype;           // 1 IPv4, 3 domain name, 4 IPv6
  std::vector<uint8_t> address;  // type 3: length byte, then the name
  uint16_t port;                 // host order
};

struct SOCKSPARAMS {
  std::optional<std::string> username;
  std::optional<std::string> password;
};

inline constexpr size_t kSocks5MaxName = 255;

DESTADDRESS Socks5NameAddress(const std::string& name, uint16_t port);  // name <= 255 bytes
std::vector<uint8_t> Socks5Greeting(const SOCKSPARAMS& params);
std::vector<uint8_t> Socks5AuthRequest(const SOCKSPARAMS& params);  // fields <= 255 bytes
std::vector<uint8_t> Socks5Request(ROUTINGTYPE command, const DESTADDRESS& destination);

// The reply is read field by field; this says what the bytes so far amount to.
struct Socks5ReplyState {
  enum Kind { kNeedMore, kRefused, kMalformed, kDone };
  Kind kind;
  size_t more;        // kNeedMore: bytes still to read before asking again
  uint8_t code;       // kRefused: the reply code
  std::string host;   // kDone: bound address as text
  uint16_t port;      // kDone: bound port
};
Socks5ReplyState EvaluateSocks5Reply(const std::vector<uint8_t>& received);

}  // namespace sock
