/*
 * Pins shared text and number constants to literal values, except the connection failure text,
 * which must equal what the linked libcurl returns for CURLE_COULDNT_CONNECT.
 */
#include "utility/constants.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

TEST(Constants, Values) {
  EXPECT_EQ(utility::kConnectionFailedText, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_FALSE(utility::kConnectionFailedText.empty());
  EXPECT_EQ(utility::kCancelledText, "Cancelled");
  EXPECT_EQ(utility::kUserAgentHeader, "User-Agent: Quarvex");
  EXPECT_EQ(utility::kOnvifProfileSchemaUri, "http://www.onvif.org/ver10/schema/Profile");
  EXPECT_EQ(utility::kOnvifReceiverSchemaUri, "http://www.onvif.org/ver10/schema/Receiver");
  EXPECT_EQ(utility::kMagicNumber, 4660u);
}

}  // namespace
