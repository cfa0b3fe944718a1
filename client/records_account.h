#pragma once
// Users, groups with their rights, ONVIF users, the devices users connect from, and the LDAP
// directory settings.
//
// Plain values: members in wire order with their defaults, built member-wise with braces;
// copies are deep.

#include <cstdint>
#include <string>
#include <vector>

#include "client/enumerations.h"

namespace quarvex {

struct USER {
  uint64_t token = 0;
  std::string username;
  uint64_t group = 0;
  std::vector<int64_t> telegramids;  // uint64 on the wire, bit pattern kept
};

// Every right is granted by true. Members follow the record's order, not the table's.
struct GROUP {
  uint64_t token = 0;
  std::string name;
  std::string ldapgroupname;
  bool managenodes = false;
  bool managedisplays = false;
  bool manageeventactions = false;
  bool manageusers = false;
  bool managerecordings = false;
  bool managemaps = false;
  bool managemedia = false;
  bool managedevice = false;
  bool manageplugins = false;
  bool reboot = false;
  bool allrecordings = false;
  std::vector<uint64_t> recordings;
  bool manageio = false;
  bool manageshellydevices = false;
  bool managertmpoutputs = false;
  bool managenetworkinterfaces = false;
  bool manageschedules = false;
  bool managesmtpservers = false;
};

struct ONVIFUSER {
  uint64_t token = 0;
  std::string username;
  ONVIFUserlevel onvifuserlevel{};
};

struct USERDEVICE {
  uint64_t usertoken = 0;
  std::string platform;
  std::string device;
  uint64_t lastseen = 0;
};

// Holds the directory's credentials among its texts: never print or log it.
struct LDAP_DETAILS {
  uint8_t value1 = 0;  // a truth value on the wire: 0 or 1 when read from a table
  std::string text1;
  uint16_t value2 = 0;  // the directory server's port
  bool flag = false;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;
  std::string text6;
};

}  // namespace quarvex
