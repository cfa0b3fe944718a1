// The Proxy-Authenticate values as the handshake hands them to the challenge parser, each in a
// block of its own size, so that a read one past a value shows under AddressSanitizer (Beast's
// storage would hide it). The first byte's lowest bit chooses the input: the rest of it split at
// each LF into values, or fields that the harness builds itself around a Digest challenge that it
// knows, among others whose quoted values hold escaped quotes and commas too; then exactly the
// first challenge of them that can be answered must come back, or none.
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

// A quoted-string of `value`, each character escaped or not as the input says; a backslash or
// a quote always is.
std::string Quote(Bytes& in, const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '\\' || c == '"' || (in.Next() & 1) != 0) quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Up to 15 characters after `lead`, which tells ours ('k') from the others' ('d'). A value to be
// quoted holds any visible character or a blank, often one of those that its quoting must get
// right; a quote in it makes a realm, nonce or opaque one that we do not answer.
std::string Value(Bytes& in, char lead, bool quoted) {
  static constexpr std::string_view kToken =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'*+-.^_`|~/=";
  static constexpr std::string_view kTricky = "\"\\, =";
  std::string value(1, lead);
  for (size_t n = in.Next() % 16; n > 0; --n) {
    const uint8_t b = in.Next();
    if (!quoted) {
      value += kToken[b % kToken.size()];
    } else if (b >= 0xc0) {
      value += kTricky[b % kTricky.size()];
    } else {
      value += static_cast<char>(' ' + b % 95);
    }
  }
  return value;
}

std::string QuotedValue(Bytes& in, char lead) {
  const std::string value = Value(in, lead, true);
  return Quote(in, value);
}

// What the parser must return for a challenge: nothing when it is not one that we answer.
struct Expected {
  std::string realm;
  std::string nonce;
  std::optional<std::string> opaque;
};

std::optional<Expected> Answerable(Expected answer) {
  for (const std::string* value : {&answer.realm, &answer.nonce}) {
    if (value->find('"') != std::string::npos) return std::nullopt;
  }
  if (answer.opaque && answer.opaque->find('"') != std::string::npos) return std::nullopt;
  return answer;
}

struct Built {
  std::string text;
  std::optional<Expected> answer;
};

// A challenge other than ours; `acceptable` adds a Digest one that we answer unless a quote is in
// its realm, which may only follow ours.
Built Other(Bytes& in, bool acceptable) {
  switch (in.Next() % (acceptable ? 6 : 5)) {
    case 0:
      return {"Basic " + List(in, {Param(in, "realm", QuotedValue(in, 'd')),
                                   Param(in, "charset", "UTF-8")})};
    case 1:
      return {"Negotiate"};
    case 2:
      return {"NTLM TlRMTVNTUAACAAAADAAMADgAAAA=="};
    case 3:
      return {"Digest " + List(in, {Param(in, "realm", QuotedValue(in, 'd')),
                                    Param(in, "nonce", Value(in, 'd', false)),
                                    Param(in, "qop", "auth"), Param(in, "algorithm", "SHA-256")})};
    case 4:
      return {"Digest " + List(in, {Param(in, "realm", QuotedValue(in, 'd')),
                                    Param(in, "nonce", QuotedValue(in, 'd')),
                                    Param(in, "qop", Quote(in, "auth-int"))})};
    default: {
      const std::string nonce = Value(in, 'd', false);
      const std::string realm = Value(in, 'd', true);
      std::vector<std::string> params = {Param(in, "nonce", nonce)};
      params.push_back(Param(in, "realm", Quote(in, realm)));
      params.push_back(Param(in, "qop", "auth"));
      return {"Digest " + List(in, params), Answerable({realm, nonce, std::nullopt})};
    }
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
  std::optional<Expected> expected;
  if (built) {
    // flags: bit 1 puts the challenges before ours in a field of their own; bits 2-3 and 4-5
    // count those before and after it; bit 6 quotes the nonce; bit 7 adds an opaque.
    const bool nonce_quoted = (flags & 0x40) != 0;
    Expected ours{Value(in, 'k', true), Value(in, 'k', nonce_quoted), std::nullopt};
    std::vector<std::string> params = {Param(in, "realm", Quote(in, ours.realm))};
    params.push_back(Param(in, "nonce", nonce_quoted ? Quote(in, ours.nonce) : ours.nonce));
    params.push_back(Param(in, "qop", (in.Next() & 1) != 0 ? Quote(in, "auth-int,auth") : "auth"));
    if ((flags & 0x80) != 0) {
      ours.opaque = Value(in, 'k', true);
      params.push_back(Param(in, "opaque", Quote(in, *ours.opaque)));
    }
    // Never read by us, so a quote in it leaves ours one that we answer.
    params.push_back(Param(in, "domain", QuotedValue(in, '/')));
    // Ours in any order of its parameters.
    for (size_t i = params.size(); i > 1; --i) std::swap(params[i - 1], params[in.Next() % i]);
    std::vector<std::string> before;
    for (int n = (flags >> 2) & 3; n > 0; --n) before.push_back(Other(in, false).text);
    std::vector<std::string> challenges;
    if ((flags & 2) != 0) {
      if (!before.empty()) fields.push_back(List(in, before));
    } else {
      challenges = before;
    }
    challenges.push_back("Digest " + List(in, params));
    expected = Answerable(ours);
    for (int n = (flags >> 4) & 3; n > 0; --n) {
      Built other = Other(in, true);
      if (!expected) expected = other.answer;
      challenges.push_back(std::move(other.text));
    }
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
    Check(challenge.has_value() == expected.has_value());
    if (expected) {
      Check(challenge->realm == expected->realm && challenge->nonce == expected->nonce &&
            challenge->opaque == expected->opaque && challenge->qop == "auth" && !challenge->stale);
    }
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
