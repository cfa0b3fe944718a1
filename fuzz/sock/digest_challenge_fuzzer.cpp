// The Proxy-Authenticate values as the handshake hands them to the challenge parser, each in a
// block of its own size, so that a read one past a value shows under AddressSanitizer (Beast's
// storage would hide it). The first byte's lowest bit chooses the input: the rest of it split at
// each LF into values, or a field that the harness builds itself around a Digest challenge that
// it knows, whose realm and nonce must come back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sock/digest_auth.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;

  // Zero once the input is used up.
  uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// `text` between two of the optional blanks of RFC 7235, read in order so that a seed builds
// the same field whichever compiler built the harness.
std::string Blanked(Bytes& in, std::string_view text) {
  static constexpr std::string_view kBlanks[] = {"", " ", "\t", " \t "};
  std::string out(kBlanks[in.Next() % 4]);
  out += text;
  out += kBlanks[in.Next() % 4];
  return out;
}

std::string Param(Bytes& in, std::string_view name, std::string_view value) {
  return std::string(name) + Blanked(in, "=") + std::string(value);
}

std::string List(Bytes& in, const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    if (!list.empty()) list += Blanked(in, ",");
    list += item;
  }
  return list;
}

// A quoted-string of `value`, each character escaped or not as the input says; a backslash
// always is.
std::string Quote(Bytes& in, const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '\\' || (in.Next() & 1) != 0) quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Up to 15 characters after a "k", so that no challenge around it carries the same value.
std::string Value(Bytes& in, bool quoted) {
  static constexpr std::string_view kToken =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'*+-.^_`|~/=";
  std::string value = "k";
  for (size_t n = in.Next() % 16; n > 0; --n) {
    const uint8_t b = in.Next();
    if (quoted) {
      // Any visible character or a blank but the quote.
      const char c = static_cast<char>(' ' + b % 95);
      value += c == '"' ? '\t' : c;
    } else {
      value += kToken[b % kToken.size()];
    }
  }
  return value;
}

// A challenge that is not ours to answer; `acceptable` adds a Digest one that we could answer,
// which may only follow ours.
std::string Other(Bytes& in, bool acceptable) {
  switch (in.Next() % (acceptable ? 6 : 5)) {
    case 0:
      return "Basic " + List(in, {Param(in, "realm", "\"decoy\""), Param(in, "charset", "UTF-8")});
    case 1:
      return "Negotiate";
    case 2:
      return "NTLM TlRMTVNTUAACAAAADAAMADgAAAA==";
    case 3:
      return "Digest " + List(in, {Param(in, "realm", "\"decoy\""), Param(in, "nonce", "decoy"),
                                   Param(in, "qop", "auth"), Param(in, "algorithm", "SHA-256")});
    case 4:
      return "Digest " + List(in, {Param(in, "realm", "\"decoy\""), Param(in, "nonce", "\"decoy\""),
                                   Param(in, "qop", "\"auth-int\"")});
    default:
      return "Digest " + List(in, {Param(in, "nonce", "decoy"), Param(in, "realm", "decoy"),
                                   Param(in, "qop", "auth")});
  }
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const uint8_t flags = in.Next();
  const bool built = (flags & 1) != 0;
  std::vector<std::string> fields;
  std::string realm;
  std::string nonce;
  if (built) {
    // flags: bit 1 puts the challenges before ours in a field of their own; bits 2-3 and 4-5
    // count those before and after it; bit 6 quotes the nonce; bit 7 adds an opaque.
    const bool nonce_quoted = (flags & 0x40) != 0;
    realm = Value(in, true);
    nonce = Value(in, nonce_quoted);
    std::vector<std::string> params = {
        Param(in, "realm", Quote(in, realm)),
        Param(in, "nonce", nonce_quoted ? Quote(in, nonce) : nonce),
        Param(in, "qop", (in.Next() & 1) != 0 ? "\"auth-int,auth\"" : "auth")};
    if ((flags & 0x80) != 0) params.push_back(Param(in, "opaque", "\"o\""));
    params.push_back(Param(in, "domain", "\"/x\""));
    // Ours in any order of its parameters.
    for (size_t i = params.size(); i > 1; --i) std::swap(params[i - 1], params[in.Next() % i]);
    std::vector<std::string> before;
    for (int n = (flags >> 2) & 3; n > 0; --n) before.push_back(Other(in, false));
    std::vector<std::string> challenges;
    if ((flags & 2) != 0) {
      if (!before.empty()) fields.push_back(List(in, before));
    } else {
      challenges = before;
    }
    challenges.push_back("Digest " + List(in, params));
    for (int n = (flags >> 4) & 3; n > 0; --n) challenges.push_back(Other(in, true));
    fields.push_back(List(in, challenges));
  } else {
    const std::string_view rest(reinterpret_cast<const char*>(in.data), in.size);
    for (size_t start = 0; start <= rest.size();) {
      const size_t end = std::min(rest.find('\n', start), rest.size());
      fields.emplace_back(rest.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<std::string_view> values;
  for (const std::string& field : fields) {
    blocks.emplace_back(new char[field.size()]);
    std::copy(field.begin(), field.end(), blocks.back().get());
    values.emplace_back(blocks.back().get(), field.size());
  }
  const std::optional<sock::DigestChallenge> challenge = sock::ParseDigestChallenge(values);
  if (built) {
    Check(challenge.has_value() && challenge->realm == realm && challenge->nonce == nonce);
  }
  if (challenge) {
    // What goes back to the proxy stays one header line.
    for (const std::string* value : {&challenge->realm, &challenge->nonce}) {
      Check(!sock::HasUnsafeHeaderChar(*value));
    }
    Check(!challenge->opaque || !sock::HasUnsafeHeaderChar(*challenge->opaque));
  }
  return 0;
}
