#pragma once
// Display, GUI-order and media-profile requests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/records_media.h"
// clang-format off
#define QUARVEX_REQUESTS_DISPLAY(X) \
  X(SetGuiOrder, setguiorder, (const std::vector<std::pair<uint64_t, uint64_t>>& recordingsorder, const std::vector<std::pair<uint64_t, uint64_t>>& mapsorder, const std::vector<std::pair<uint64_t, uint64_t>>& displaysorder, const std::vector<std::pair<uint64_t, uint64_t>>& shellydevicesorder), (recordingsorder, mapsorder, displaysorder, shellydevicesorder)) \
  X(SetMediaProfile, setmediaprofile, (const std::string& token, const std::string& name, uint64_t mediavideosourcetoken, uint64_t mediavideoencodertoken, const std::string& encodingname, uint32_t width, uint32_t height, uint32_t framerate, uint32_t bitrate, const boost::optional<quarvex::H264CONFIGURATION>& h264configuration, const boost::optional<quarvex::MJPGCONFIGURATION>& mjpgconfiguration), (token, name, mediavideosourcetoken, mediavideoencodertoken, encodingname, width, height, framerate, bitrate, h264configuration, mjpgconfiguration)) \
  X(SetDisplay, setdisplay, (uint64_t token, const std::string& name, const std::string& location, const std::string& address, const std::string& text), (token, name, location, address, text)) \
  X(SetDisplayPane, setdisplaypane, (uint64_t displaytoken, uint64_t layouttoken, uint64_t panetoken, uint64_t deviceidentifier, uint64_t recordingtoken, uint32_t recordingtrackid), (displaytoken, layouttoken, panetoken, deviceidentifier, recordingtoken, recordingtrackid))
// clang-format on
