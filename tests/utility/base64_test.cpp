/*
 * Checks Base64 encoding and decoding against known pairs, a long round trip and malformed text.
 * Encoding is tried both from a string and from a pointer with a 32-bit length, and the two must
 * agree. Decoding reports failure through an empty result, which is also what empty text gives, so
 * a caller cannot tell the two apart by the result alone.
 */
#include "utility/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, Rfc4648VectorsBothWays) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    const std::string plain = c.plain;
    EXPECT_EQ(utility::Base64Encode(plain), c.encoded) << plain;
    EXPECT_EQ(utility::Base64Encode(plain.data(), static_cast<uint32_t>(plain.size())), c.encoded);
    EXPECT_EQ(utility::Base64Decode(c.encoded), Bytes(plain)) << c.encoded;
  }
}

TEST(Base64, LongInputHasNoLineBreaks) {
  std::string plain;
  // 7 is odd, so i * 7 passes through all 256 byte values, zero and those above 127 included.
  for (int i = 0; i < 1000; ++i) plain.push_back(static_cast<char>(i * 7));
  const std::string encoded = utility::Base64Encode(plain);
  // Groups of three bytes round up: 1000 bytes make 334 groups, hence 1336 characters.
  EXPECT_EQ(encoded.size(), (plain.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(utility::Base64Decode(encoded), Bytes(plain));
}

TEST(Base64, DecodeRejects) {
  const char* cases[] = {
      "",        // empty
      "Zm9vY",   // length 5
      "Zm9",     // length 3
      "Zm9v\n",  // line break makes the length 5
  };
  for (const char* c : cases) EXPECT_TRUE(utility::Base64Decode(c).empty()) << c;
  // Characters outside the alphabet never yield more bytes than the text can hold.
  for (const char* c : {"!!!!", "====", "A===", "Zm9v!!!!", "////////"}) {
    // Four characters carry at most three bytes, so the 8-character "Zm9v!!!!" may give up to 6.
    // The content is left open on purpose.
    EXPECT_LE(utility::Base64Decode(c).size(), std::string_view(c).size() * 3 / 4) << c;
  }
}

TEST(Base64, IsBase64) {
  for (char c : std::string_view("azAZ09+/")) EXPECT_TRUE(utility::IsBase64(c)) << c;
  // Padding does not count as a Base64 character. The last two bytes are negative where char is
  // signed, which exercises values below zero.
  for (char c : std::string_view("=-_ \n.\x80\xff")) EXPECT_FALSE(utility::IsBase64(c)) << int(c);
}

}  // namespace
