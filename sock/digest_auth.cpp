#include "sock/digest_auth.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "utility/crypto.h"

namespace sock {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// One challenge of a Proxy-Authenticate field: its scheme and its auth-params, the first
// occurrence of a name winning.
struct Challenge {
  std::string_view scheme;
  std::map<std::string, std::string> params;
};

// A field's list of challenges (RFC 7235 section 4.1): a token followed by "=" is a parameter
// of the challenge before it, any other token begins a challenge; a token68 reads as a
// parameter or a challenge of its own, either way nothing we answer. Empty on malformed text.
std::optional<std::vector<Challenge>> ParseChallenges(std::string_view text) {
  std::vector<Challenge> challenges;
  size_t i = 0;
  const size_t n = text.size();
  const auto skip_space = [&] {
    while (i < n && IsSpace(text[i])) ++i;
  };
  while (true) {
    while (i < n && (IsSpace(text[i]) || text[i] == ',')) ++i;
    if (i == n) return challenges;
    const size_t token_start = i;
    while (i < n && text[i] != '=' && text[i] != ',' && text[i] != '"' && !IsSpace(text[i])) ++i;
    const std::string_view token = text.substr(token_start, i - token_start);
    if (token.empty()) return std::nullopt;
    skip_space();
    if (i == n || text[i] != '=') {
      challenges.push_back({token, {}});
      continue;
    }
    if (challenges.empty()) return std::nullopt;
    ++i;
    skip_space();
    std::string value;
    if (i < n && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        const char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < n) {
          value += text[i++];
        } else {
          value += c;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      const size_t value_start = i;
      while (i < n && text[i] != ',' && !IsSpace(text[i])) ++i;
      value = std::string(text.substr(value_start, i - value_start));
    }
    // A parameter ends at a comma or at the end of the field.
    skip_space();
    if (i < n && text[i] != ',') return std::nullopt;
    challenges.back().params.emplace(Lower(token), std::move(value));
  }
}

bool OffersAuth(std::string_view qop) {
  while (true) {
    const size_t comma = qop.find(',');
    if (Trim(qop.substr(0, comma)) == "auth") return true;
    if (comma == std::string_view::npos) return false;
    qop.remove_prefix(comma + 1);
  }
}

// The Digest challenge that we can answer, if `challenge` is one.
std::optional<DigestChallenge> ParseOne(const Challenge& challenge) {
  if (!EqualsNoCase(challenge.scheme, "digest")) return std::nullopt;
  const auto find = [&](const char* name) -> const std::string* {
    const auto it = challenge.params.find(name);
    return it == challenge.params.end() ? nullptr : &it->second;
  };
  const std::string* realm = find("realm");
  const std::string* nonce = find("nonce");
  const std::string* qop = find("qop");
  const std::string* opaque = find("opaque");
  const std::string* algorithm = find("algorithm");
  const std::string* stale = find("stale");
  if (realm == nullptr || nonce == nullptr || qop == nullptr) return std::nullopt;
  for (const std::string* field : {realm, nonce, qop, opaque}) {
    if (field != nullptr && HasUnsafeHeaderChar(*field)) return std::nullopt;
  }
  if (!OffersAuth(*qop)) return std::nullopt;
  if (algorithm != nullptr && !EqualsNoCase(*algorithm, "MD5")) return std::nullopt;
  DigestChallenge answer{*realm, *nonce, "auth", std::nullopt};
  if (opaque != nullptr) answer.opaque = *opaque;
  answer.stale = stale != nullptr && EqualsNoCase(*stale, "true");
  return answer;
}

// A quoted-string (RFC 7230): the challenge's values arrive unescaped, so a backslash in a
// realm, nonce or user name goes back escaped, or the proxy would read another value than the
// one hashed. Quotes never get here: they are refused before.
std::string Quoted(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

std::optional<DigestChallenge> ParseDigestChallenge(const std::vector<std::string_view>& values) {
  // A proxy may send its challenges in one field or in several, and a field may carry several
  // (also folded together by an intermediary): the first Digest one that we can answer counts.
  for (const std::string_view value : values) {
    const std::optional<std::vector<Challenge>> challenges = ParseChallenges(value);
    if (!challenges) continue;
    for (const Challenge& challenge : *challenges) {
      if (std::optional<DigestChallenge> answer = ParseOne(challenge)) return answer;
    }
  }
  return std::nullopt;
}

std::string DigestAuthorization(const DigestChallenge& challenge, const std::string& username,
                                const std::string& password, const std::string& uri,
                                const std::string& cnonce) {
  // RFC 2617 wants the nonce count as eight hex digits, unquoted.
  static constexpr const char* kNonceCount = "00000001";
  const std::string ha1 = utility::Md5(username + ":" + challenge.realm + ":" + password);
  const std::string ha2 = utility::Md5("CONNECT:" + uri);
  const std::string response = utility::Md5(ha1 + ":" + challenge.nonce + ":" + kNonceCount +
                                            ":" + cnonce + ":" + challenge.qop + ":" + ha2);
  std::string value = "Digest realm=" + Quoted(challenge.realm) + ", qop=" + challenge.qop +
                      ", nonce=" + Quoted(challenge.nonce) + ", response=" + Quoted(response) +
                      ", username=" + Quoted(username) + ", uri=" + Quoted(uri) + ", nc=" + kNonceCount +
                      ", cnonce=" + Quoted(cnonce);
  if (challenge.opaque) value += ", opaque=" + Quoted(*challenge.opaque);
  return value;
}

std::string HostPort(const std::string& host, uint16_t port) {
  // Only an IPv6 literal contains a colon.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool HasUnsafeHeaderChar(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0\"", 4)) != std::string_view::npos;
}

std::string ConnectRequest(const std::string& host, uint16_t port, const std::string& proxyhost,
                           uint16_t proxyport, const std::string& authorization) {
  std::string request = "CONNECT " + HostPort(host, port) + " HTTP/1.1\r\nHost: " +
                        HostPort(proxyhost, proxyport) + "\r\n";
  if (!authorization.empty()) request += "Proxy-Authorization: " + authorization + "\r\n";
  request += "\r\n";
  return request;
}

}  // namespace sock
