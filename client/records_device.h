#pragma once
// I/O chips, Shelly devices, receivers, nodes, plug-ins, RTMP outputs, schedules, SMTP
// servers, the MQTT connection, network interfaces, serial ports and event actions.
//
// Plain values: members in wire order with their defaults, built member-wise with braces;
// copies are deep. Records marked as holding a secret are never printed or logged.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "client/enumerations.h"
#include "client/records_recording.h"

namespace quarvex {

struct IOCHIPLINE {
  int32_t line = 0;
  std::string text;
};

// value2 and value3 are truth values on the wire: 0 or 1 when read from a table.
struct IOCHIPINPUT {
  int32_t line = 0;
  int8_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
};

struct IOCHIPOUTPUT {
  int32_t line = 0;
  int8_t value1 = 0;
  uint8_t value2 = 0;
  uint8_t value3 = 0;
};

struct IOCHIP {
  std::string name;
  std::vector<IOCHIPLINE> lines;
  std::vector<IOCHIPINPUT> inputs;
  std::vector<IOCHIPOUTPUT> outputs;
};

struct SHELLY_DEVICE_INPUT {
  int32_t id = 0;
  bool state = false;
};

struct SHELLY_DEVICE_OUTPUT {
  int32_t id = 0;
  bool state = false;
  boost::optional<double> temperature;  // a float on the wire
  boost::optional<bool> override;
};

struct SHELLY_DEVICE {
  uint64_t token = 0;
  std::string text1;
  std::string text2;
  std::string text3;
  bool state = false;
  std::vector<SHELLY_DEVICE_INPUT> inputs;
  std::vector<SHELLY_DEVICE_OUTPUT> outputs;
  uint64_t value = 0;
};

// Holds a secret (password).
struct RECEIVER {
  uint64_t token = 0;
  ReceiverMode mode{};
  std::string mediauri;
  bool autocreated = false;
  std::string username;
  std::string password;
  std::vector<std::string> parameters;
  ReceiverState state{};
};

// Holds a secret (password).
struct NODE {
  uint64_t token = 0;
  std::string address;
  std::string password;
  NodeState state{};
  std::string statemessage;
  std::vector<RECORDING> recordings;
};

struct PLUGIN {
  uint64_t token = 0;
  std::string name;
  bool enabled = false;
  std::string parameters;
  uint64_t priority = 0;
  PluginState state{};
  std::string statemessage;
};

// Holds a secret (rtmpkey).
struct RTMPOUTPUT {
  uint64_t token = 0;
  std::string name;
  uint64_t recordingtoken = 0;
  std::string rtmpuri;
  std::string rtmpkey;
  RTMPOutputState state{};
  std::string statemessage;
};

// The table's node token has no member.
struct SCHEDULE {
  uint64_t token = 0;
  std::string name;
  std::vector<bool> schedule;  // one byte per entry on the wire, non-zero is true
  bool state = false;
};

// Holds a secret (password). The table's node token has no member.
struct SMTPSERVER {
  uint64_t token = 0;
  std::string name;
  std::string host;
  uint16_t port = 0;
  std::string username;
  std::string password;
  std::string senderemail;
  std::string sendername;
};

// Holds a secret (password).
struct MQTT_DETAILS {
  std::string hostname;
  uint16_t port = 0;
  std::string username;
  std::string password;
  MQTTState state{};
  std::string statemessage;
};

// An absent nested table reads as the default: empty text and 0.
struct NETWORKINTERFACEADDRESS {
  std::string text;
  int32_t value = 0;
};

struct NETWORKINTERFACE {
  uint64_t token = 0;
  std::string text1;
  std::string text2;
  bool flag1 = false;
  bool flag2 = false;
  bool flag3 = false;
  bool flag4 = false;
  std::vector<std::string> texts;
  bool flag5 = false;
  NETWORKINTERFACEADDRESS address1;
  std::string text3;
  bool flag6 = false;
  NETWORKINTERFACEADDRESS address2;
  std::vector<NETWORKINTERFACEADDRESS> addresses;
};

struct SERIALPORT {
  std::string text1;
  std::string text2;
};

// Entries of the event-action lists. A 32-bit value carried in an unsigned table field keeps
// its bit pattern in both directions.
struct EVENTACTIONINPUTENTRY1 {
  uint64_t token = 0;
  int32_t value = 0;
  std::string text;
};

struct EVENTACTIONINPUTENTRY2 {
  std::string text1;
  int32_t value = 0;
  std::string text2;
};

struct EVENTACTIONINPUTENTRY3 {
  uint64_t token = 0;
  std::string text;
};

struct EVENTACTIONINPUTENTRY4 {
  uint64_t token = 0;
  std::string text;
};

struct EVENTACTIONINPUTENTRY5 {
  uint64_t token = 0;
  int32_t value = 0;
  std::string text;
};

struct EVENTACTIONOUTPUTENTRY1 {
  std::string text1;
  int32_t value = 0;
  std::string text2;
};

struct EVENTACTIONOUTPUTENTRY2 {
  uint64_t token = 0;
  int32_t value = 0;
  std::string text;
};

struct EVENTACTIONOUTPUTENTRY3 {
  uint64_t token = 0;
  std::string text;
};

struct EVENTACTIONINPUT {
  EventActionInputType type{};
  std::string text;
  std::vector<EVENTACTIONINPUTENTRY3> list1;
  std::vector<EVENTACTIONINPUTENTRY1> list2;
  std::vector<EVENTACTIONINPUTENTRY2> list3;
  std::vector<EVENTACTIONINPUTENTRY4> list4;
  std::vector<EVENTACTIONINPUTENTRY4> list5;
  std::vector<EVENTACTIONINPUTENTRY5> list6;
};

struct EVENTACTIONOUTPUT {
  uint8_t type = 0;
  std::string text;
  std::vector<uint64_t> tokens1;
  std::vector<uint64_t> tokens2;
  std::vector<uint32_t> values;
  std::vector<EVENTACTIONOUTPUTENTRY1> list1;
  std::vector<EVENTACTIONOUTPUTENTRY2> list2;
  std::vector<EVENTACTIONOUTPUTENTRY3> list3;
};

// `enabled` defaults to false here, although the table's default is true.
struct EVENTACTION {
  uint64_t token = 0;
  std::string name;
  std::vector<EVENTACTIONINPUT> eventactioninputs;
  std::vector<EVENTACTIONOUTPUT> eventactionoutputs;
  bool enabled = false;
};

}  // namespace quarvex
