#pragma once
// Change requests: each changes one existing server entity; the reply carries the error
// record alone. An optional without a value leaves its field out.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "client/enumerations.h"
#include "client/records_layout.h"
// clang-format off
#define QUARVEX_REQUESTS_CHANGE(X) \
  X(ChangeGroup, changegroup, (uint64_t token, const std::string& name, const std::string& ldapgroupname, bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings, bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio, bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers), (token, name, ldapgroupname, managenodes, managedisplays, manageeventactions, manageusers, managerecordings, managemaps, managemedia, managedevice, manageplugins, reboot, allrecordings, recordings, manageio, manageshellydevices, managertmpoutputs, managenetworkinterfaces, manageschedules, managesmtpservers)) \
  X(ChangeONVIFUser, changeonvifuser, (uint64_t token, const boost::optional<std::string>& username, const boost::optional<std::string>& password, quarvex::ONVIFUserlevel onvifuserlevel), (token, username, password, onvifuserlevel)) \
  X(ChangeReceiver, changereceiver, (uint64_t token, quarvex::ReceiverMode mode, const std::string& mediauri, const std::string& username, const std::string& password, const std::vector<std::string>& parameters), (token, mode, mediauri, username, password, parameters)) \
  X(ChangeUser, changeuser, (uint64_t token, const boost::optional<std::string>& password, uint64_t group, const std::vector<int64_t>& telegramids), (token, password, group, telegramids)) \
  X(ChangeMap, changemap, (uint64_t token, const std::string& name, const std::string& location, const std::vector<uint8_t>& image), (token, name, location, image)) \
  X(ChangeLayout, changelayout, (const quarvex::LAYOUT& layout), (layout)) \
  X(ChangeLayoutName, changelayoutname, (uint64_t token, const std::string& name), (token, name)) \
  X(ChangePlugin, changeplugin, (uint64_t token, bool enabled, const std::string& parameters, uint64_t priority), (token, enabled, parameters, priority)) \
  X(ChangeBookmark, changebookmark, (uint64_t id, const std::string& title, const std::vector<uint64_t>& recordingtokens, const std::vector<uint64_t>& grouptokens, const std::vector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const std::string& message), (id, title, recordingtokens, grouptokens, usertokens, starttime, endtime, message)) \
  X(ChangeRTMPOutput, changertmpoutput, (uint64_t token, const std::string& name, uint64_t recordingtoken, const std::string& rtmpuri, const std::string& rtmpkey), (token, name, recordingtoken, rtmpuri, rtmpkey)) \
  X(ChangeSchedule, changeschedule, (uint64_t scheduletoken, const std::string& name, const std::vector<bool>& schedule), (scheduletoken, name, schedule)) \
  X(ChangeSMTPServer, changesmtpserver, (uint64_t token, const std::string& name, const std::string& host, uint16_t port, const std::string& username, const std::string& password, const std::string& senderemail, const std::string& sendername), (token, name, host, port, username, password, senderemail, sendername))
// clang-format on
