/*
 * Keeps format parameters as an ordered list of pairs, searched linearly with a comparison that
 * ignores ASCII case. Both parsing constructors cut their tokens through the same helper, and
 * look-ups, replacement and removal share the same name test, so they agree on which keys match.
 * Decoding of base64 parameter-set lists sits beside it and works on the values found here.
 */
#include "decoder/parameters.h"

#include <algorithm>

#include "utility/base64.h"

namespace decoder {
namespace {

// Blanks around a key or a value are the text's layout, not part of it: SDP writers and
// RFC 6184's own examples put one after each ";".
std::string Trim(const std::string& text, size_t begin, size_t end) {
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  // Text of blanks alone ends with begin equal to end and gives an empty string.
  return text.substr(begin, end - begin);
}

// Cutting at the first "=" keeps later ones in the value, so base64 padding survives: "k=QQ=="
// becomes ("k", "QQ==").
Parameters::Pair Cut(const std::string& token) {
  const auto equals = token.find('=');
  if (equals == std::string::npos) return {};
  return {Trim(token, 0, equals), Trim(token, equals + 1, token.size())};
}

// Media-type parameter names are ASCII and compared without regard to case (RFC 2045 5.1,
// RFC 4855): "Sprop-Parameter-Sets" is "sprop-parameter-sets". ASCII only, so that the
// user's locale (a Turkish one folds "i" to a dotted capital) changes nothing.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithName(const std::string& key, const std::string& name) {
  // The size test comes first because std::equal reads as many characters of the key as the name
  // has.
  return key.size() >= name.size() &&
         std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) { return Fold(a) == Fold(b); });
}

bool SameName(const std::string& key, const std::string& name) {
  return key.size() == name.size() && StartsWithName(key, name);
}

}  // namespace

Parameters::Parameters(const std::string& text) {
  size_t begin = 0;
  // The last token sets begin to size + 1, which ends the loop; a trailing ";" only adds an empty
  // token, which is skipped.
  while (begin <= text.size()) {
    size_t end = text.find(';', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) {
      auto pair = Cut(text.substr(begin, end - begin));
      // Drops both a token without "=" and a bare "=", as each is cut to two empty strings.
      if (!pair.first.empty() || !pair.second.empty()) pairs_.push_back(std::move(pair));
    }
    begin = end + 1;
  }
}

Parameters::Parameters(const std::vector<std::string>& pairs) {
  // Nothing is filtered here, so the pairs stay in step with the input strings, index by index.
  for (const auto& text : pairs) pairs_.push_back(Cut(text));
}

Parameters Parameters::Find(const std::string& key) const {
  Parameters found;
  for (const auto& pair : pairs_) {
    if (SameName(pair.first, key)) found.pairs_.push_back(pair);
  }
  return found;
}

std::vector<std::string> Parameters::GetValues(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& pair : pairs_) {
    if (SameName(pair.first, key)) values.push_back(pair.second);
  }
  return values;
}

// No look-up is made, so adding a key already present leaves two pairs with it.
void Parameters::Add(const Pair& pair) { pairs_.push_back(pair); }

void Parameters::Append(const Parameters& list) {
  pairs_.insert(pairs_.end(), list.pairs_.begin(), list.pairs_.end());
}

void Parameters::Set(const Pair& pair) {
  bool found = false;
  // The loop runs on after a match because a key may occur several times.
  for (auto& existing : pairs_) {
    if (SameName(existing.first, pair.first)) {
      existing.second = pair.second;
      found = true;
    }
  }
  if (!found) pairs_.push_back(pair);
}

void Parameters::Set(const Parameters& list) {
  // When the list repeats a key, its last value wins: setting "a=1;a=2" on an empty object leaves
  // the single pair a=2.
  for (const auto& pair : list.pairs_) Set(pair);
}

void Parameters::Remove(const std::string& key) {
  std::erase_if(pairs_, [&](const Pair& pair) { return SameName(pair.first, key); });
}

void Parameters::RemoveByPrefix(const std::string& prefix) {
  // An empty prefix matches every key and so empties the list.
  std::erase_if(pairs_, [&](const Pair& pair) { return StartsWithName(pair.first, prefix); });
}

void Parameters::Clear() { pairs_.clear(); }

std::string Parameters::ToString() const {
  std::string text;
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (i != 0) text += ';';
    // A pair with empty key and value is written as "=", which the text constructor drops again,
    // so such pairs do not survive a round trip.
    text += pairs_[i].first + '=' + pairs_[i].second;
  }
  return text;
}

std::vector<std::string> Parameters::ToStrings() const {
  std::vector<std::string> texts;
  for (const auto& pair : pairs_) texts.push_back(pair.first + '=' + pair.second);
  return texts;
}

bool Parameters::operator==(const Parameters& other) const {
  if (pairs_.size() != other.pairs_.size()) return false;
  // Sorted copies make the order irrelevant while repeats still count. Keys that differ only in
  // case compare unequal here, although look-ups treat them as the same.
  auto a = pairs_;
  auto b = other.pairs_;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

std::vector<std::vector<uint8_t>> DecodeParameterSets(const std::string& list) {
  std::vector<std::vector<uint8_t>> sets;
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    auto bytes = utility::Base64Decode(list.substr(begin, end - begin));
    if (!bytes.empty()) sets.push_back(std::move(bytes));
    begin = end + 1;
  }
  return sets;
}

}  // namespace decoder
