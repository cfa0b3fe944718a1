#pragma once
// An SDP format-parameter text ("key=value;key=value", blanks allowed around keys and values)
// as key and value pairs, in the order of the text. Keys may repeat; keys and values are the
// bytes between the blanks (nothing decoded or folded). Keys are looked up without regard to
// ASCII case, as media-type parameter names are; values are compared as they are.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace decoder {

class Parameters {
 public:
  using Pair = std::pair<std::string, std::string>;

  Parameters() = default;
  // Tokens between ";", each cut at its first "=" and the blanks (spaces, tabs) around key
  // and value trimmed; an empty token and a token without "=" are skipped.
  explicit Parameters(const std::string& text);
  // Each string cut and trimmed the same way; every pair kept, empty ones included.
  explicit Parameters(const std::vector<std::string>& pairs);
  Parameters(const Parameters&) = default;
  Parameters& operator=(const Parameters&) = default;

  // Every pair whose key is `key` in any ASCII case, as the list holds it.
  Parameters Find(const std::string& key) const;
  std::vector<std::string> GetValues(const std::string& key) const;
  void Add(const Pair& pair);
  void Append(const Parameters& list);
  // Every pair with the pair's key takes its value (and keeps its own spelling of the key);
  // appended when there is none.
  void Set(const Pair& pair);
  void Set(const Parameters& list);
  void Remove(const std::string& key);
  // Keys beginning with `prefix`.
  void RemoveByPrefix(const std::string& prefix);
  void Clear();
  std::string ToString() const;
  std::vector<std::string> ToStrings() const;

  const std::vector<Pair>& pairs() const { return pairs_; }

  // Equal when both hold the same pairs (byte for byte) the same number of times, in any
  // order.
  bool operator==(const Parameters& other) const;
  bool operator!=(const Parameters& other) const { return !(*this == other); }

 private:
  std::vector<Pair> pairs_;
};

// The NAL units of a comma-separated list of base64 texts, as "sprop-parameter-sets" and the
// H.265 "sprop-vps", "sprop-sps", "sprop-pps" and "sprop-sei" carry them, in order; a part
// that decodes to nothing is left out.
std::vector<std::vector<uint8_t>> DecodeParameterSets(const std::string& list);

}  // namespace decoder
