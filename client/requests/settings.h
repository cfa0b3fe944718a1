#pragma once
// Settings requests: each carries one server-wide setting; the client keeps no copy of it.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
// clang-format off
#define QUARVEX_REQUESTS_SETTINGS(X) \
  X(SetName, setname, (const std::string& name), (name)) \
  X(SetLocation, setlocation, (const boost::optional<quarvex::LATLONG>& latlong), (latlong)) \
  X(SetGPSDevice, setgpsdevice, (const std::string& gpsdevice), (gpsdevice)) \
  X(SetLocationRetentionTime, setlocationretentiontime, (uint64_t locationretentiontime), (locationretentiontime)) \
  X(SetOpenStreetMapBaseUris, setopenstreetmapbaseuris, (const std::vector<std::string>& openstreetmapbaseuris), (openstreetmapbaseuris)) \
  X(SetMQTT, setmqtt, (const std::string& hostname, uint16_t port, const std::string& username, const std::string& password), (hostname, port, username, password)) \
  X(SetCloudReporting, setcloudreporting, (bool cloudreporting), (cloudreporting)) \
  X(SetAPI, setapi, (const std::string& key, bool enabled), (key, enabled)) \
  X(SetLDAP, setldap, (const quarvex::LDAP_DETAILS& ldap), (ldap)) \
  X(SetDVLAAPIKey, setdvlaapikey, (const std::string& dvlaapikey), (dvlaapikey)) \
  X(SetHTTPPorts, sethttpports, (const std::vector<uint16_t>& quarvexhttpports), (quarvexhttpports)) \
  X(SetUPNPEnabled, setupnpenabled, (bool enabled), (enabled)) \
  X(SetIO, setio, (const std::vector<quarvex::IOCHIP>& chips), (chips)) \
  X(SetTelegramBotToken, settelegrambottoken, (const std::string& telegrambottoken), (telegrambottoken))
// clang-format on
