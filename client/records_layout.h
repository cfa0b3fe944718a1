#pragma once
// Layouts with their windows and items, displays with their layouts and panes, maps and
// geographic positions.
//
// Plain values: members in wire order with their defaults, built member-wise with braces;
// copies are deep.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "client/enumerations.h"

namespace quarvex {

struct LAYOUTWINDOWITEM {
  uint64_t token = 0;
  int32_t value1 = 0;  // carried only for the items of LAYOUTWINDOW::items2
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  int32_t value5 = 0;
};

struct LAYOUTWINDOW {
  uint64_t token = 0;
  bool flag1 = false;
  bool flag2 = false;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  int32_t value5 = 0;
  int32_t value6 = 0;
  int32_t value7 = 0;
  int32_t value8 = 0;
  int32_t value9 = 0;   // unsigned on the wire
  int32_t value10 = 0;  // unsigned on the wire
  std::vector<LAYOUTWINDOWITEM> items1;
  std::vector<LAYOUTWINDOWITEM> items2;
};

struct LAYOUT {
  uint64_t token = 0;
  uint64_t value = 0;  // no table field: 0 in every record read from a table
  std::string name;
  std::vector<LAYOUTWINDOW> windows;
  bool flag = false;
};

struct DISPLAYLAYOUTPANE {
  uint64_t token = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  DisplayLayoutPaneState state{};
  std::string statemessage;
  uint64_t deviceidentifier = 0;
  uint64_t recordingtoken = 0;
  uint32_t recordingtrackid = 0;
};

struct DISPLAYLAYOUT {
  uint64_t token = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  std::vector<DISPLAYLAYOUTPANE> panes;
};

// The `Display` table with its nested `DisplayState` (from `identifier` on).
struct DISPLAY {
  uint64_t token = 0;
  std::string name;
  std::string location;
  std::string address;
  uint64_t value = 0;
  uint64_t identifier = 0;
  DisplayConnectionState state{};
  std::string statemessage;
  std::vector<DISPLAYLAYOUT> layouts;
  uint64_t activelayouttoken = 0;
};

struct MAP {
  uint64_t token = 0;
  std::string name;
  std::string location;
  std::string imagemd5;
  uint64_t value = 0;
};

struct LATLONG {
  double latitude = 0.0;
  double longitude = 0.0;
};

struct LOCATION {
  LOCATION() = default;
  explicit LOCATION(uint64_t time) : time(time) {}
  LOCATION(uint64_t time, const boost::optional<LATLONG>& latlong) : time(time), latlong(latlong) {}

  uint64_t time = 0;
  boost::optional<LATLONG> latlong;  // empty when the table has no position
};

}  // namespace quarvex
