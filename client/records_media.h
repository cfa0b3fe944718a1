#pragma once
// Hardware statistics (disks, S.M.A.R.T. attributes, GPUs), the media configuration of video
// sources (profiles, encoders, options, modes), and the elements of four server-state lists
// whose meaning the client does not know.
//
// Plain values: members in wire order with their defaults, built member-wise with braces;
// copies are deep, optionals keep their presence.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "client/enumerations.h"
#include "client/records_layout.h"

namespace quarvex {

struct DISKSTATATTRIBUTE {
  uint16_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
  uint8_t value4 = 0;
  uint64_t value5 = 0;
};

// text1 comes from the table's later string, text2 from its first.
struct DISKSTAT {
  std::string text1;
  std::string text2;
  double value1 = 0.0;
  double value2 = 0.0;
  double value3 = 0.0;
  SmartStatus smartstatus{};
  std::vector<DISKSTATATTRIBUTE> smartattributes;
};

struct DISKSTATE {
  std::string id;
  std::string device;
  SmartStatus smartstatus{};
};

struct GPUSTAT {
  std::string text1;
  std::string text2;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint64_t value3 = 0;
  uint64_t value4 = 0;
  int32_t value5 = 0;  // the low 32 bits of a uint64 table field
};

struct HARDWARESTATS {
  uint64_t time = 0;
  std::vector<DISKSTAT> diskstats;
  double cpuusage = 0.0;
  uint64_t totalmemory = 0;
  uint64_t availablememory = 0;
  std::vector<GPUSTAT> gpustats;
};

// `token` is a text here, unlike the 64-bit tokens of the other records.
struct MEDIAPROFILE {
  std::string token;
  std::string name;
  uint64_t mediavideosourcetoken = 0;
  uint64_t mediavideoencodertoken = 0;
};

struct H264CONFIGURATION {
  uint8_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
  int32_t value4 = 0;
};

struct MJPGCONFIGURATION {
  int32_t value = 0;
};

struct MEDIAVIDEOENCODER {
  uint64_t token = 0;
  std::string encodingname;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t framerate = 0;
  uint32_t bitrate = 0;
  boost::optional<H264CONFIGURATION> h264configuration;
  boost::optional<MJPGCONFIGURATION> mjpgconfiguration;
};

struct MEDIAPAIR {
  int32_t value1 = 0;
  int32_t value2 = 0;
};

struct MEDIAMODE {
  MEDIAPAIR pair;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  int32_t value5 = 0;
  int32_t value6 = 0;
};

struct MEDIAMODES {
  std::string text;
  std::vector<MEDIAMODE> modes;
};

struct MEDIACODECOPTIONS {
  uint8_t value1 = 0;
  std::vector<uint8_t> list1;
  uint8_t value2 = 0;
  std::vector<uint8_t> list2;
  uint8_t value3 = 0;
  std::vector<uint8_t> list3;
  int32_t value4 = 0;
  int32_t value5 = 0;
  int32_t value6 = 0;
};

struct MEDIARANGE {
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
};

struct MEDIAVIDEOENCODEROPTIONS {
  boost::optional<MEDIACODECOPTIONS> options1;
  boost::optional<MEDIARANGE> range1;
  boost::optional<MEDIACODECOPTIONS> options2;
  boost::optional<MEDIARANGE> range2;
  boost::optional<MEDIACODECOPTIONS> options3;
  boost::optional<MEDIARANGE> range3;
};

struct MEDIAVIDEOSOURCE {
  uint64_t token = 0;
  uint16_t value = 0;
  std::string text;
  std::vector<MEDIAMODES> mediaencodings;
  MEDIAVIDEOENCODEROPTIONS options;
  std::vector<MEDIAVIDEOENCODER> mediavideoencoders;
};

// Elements of the server-state lists at SubscribeResponse voffsets 100, 102, 130 and 140.
struct VALUESANDTEXTS {
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  std::string text1;
  std::string text2;
  uint64_t value4 = 0;
};

struct BYTEANDVALUES {
  uint8_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
};

struct TEXTANDFLOATS {
  uint64_t value1 = 0;
  uint8_t value2 = 0;  // a truth value on the wire: 0 or 1 when read from a table
  std::string text;
  std::array<float, 3> floats1{};
  std::array<float, 3> floats2{};
  float value3 = 0.0f;
};

struct BYTEANDTEXT {
  uint8_t value = 0;
  std::string text;
};

// Part of the record library's interface; nothing in this system builds them.
struct DISPLAYLAYOUTSET {
  uint64_t value1 = 0;
  std::vector<DISPLAYLAYOUT> layouts;
  uint64_t value2 = 0;
};

struct TEXTSANDVALUES {
  std::string text1;
  uint16_t value1 = 0;
  std::string text2;
  std::string text3;
  uint8_t value2 = 0;
};

}  // namespace quarvex
