/*
 * Defines the one shared constant whose text libcurl supplies at run time.
 */
#include "utility/constants.h"

#include <curl/curl.h>

namespace utility {

const std::string kConnectionFailedText = curl_easy_strerror(CURLE_COULDNT_CONNECT);

}  // namespace utility
