#pragma once
// Add requests: each creates one server entity; the reply carries the error record alone.
#include <cstdint>
#include <string>
#include <vector>

#include "client/enumerations.h"
#include "client/records_layout.h"
// clang-format off
#define QUARVEX_REQUESTS_ADD(X) \
  X(AddFile, addfile, (const std::string& path, const std::string& mountpoint, uint8_t flag, uint64_t numchunks, uint64_t chunksize, bool automount), (path, mountpoint, flag, numchunks, chunksize, automount)) \
  X(AddGroup, addgroup, (const std::string& name, const std::string& ldapgroupname, bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings, bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio, bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers), (name, ldapgroupname, managenodes, managedisplays, manageeventactions, manageusers, managerecordings, managemaps, managemedia, managedevice, manageplugins, reboot, allrecordings, recordings, manageio, manageshellydevices, managertmpoutputs, managenetworkinterfaces, manageschedules, managesmtpservers)) \
  X(AddONVIFUser, addonvifuser, (const std::string& username, const std::string& password, quarvex::ONVIFUserlevel onvifuserlevel), (username, password, onvifuserlevel)) \
  X(AddReceiver, addreceiver, (quarvex::ReceiverMode mode, const std::string& mediauri, const std::string& username, const std::string& password, const std::vector<std::string>& parameters), (mode, mediauri, username, password, parameters)) \
  X(AddUser, adduser, (const std::string& username, const std::string& password, uint64_t group, const std::vector<int64_t>& telegramids), (username, password, group, telegramids)) \
  X(AddMap, addmap, (const std::string& name, const std::string& location, const std::vector<uint8_t>& image), (name, location, image)) \
  X(AddLayout, addlayout, (const quarvex::LAYOUT& layout), (layout)) \
  X(AddPlugin, addplugin, (const std::string& name, bool enabled, const std::string& parameters, uint64_t priority, const std::vector<uint8_t>& data), (name, enabled, parameters, priority, data)) \
  X(AddMediaProfile, addmediaprofile, (const std::string& name, uint64_t mediavideosourcetoken, uint64_t mediavideoencodertoken), (name, mediavideosourcetoken, mediavideoencodertoken)) \
  X(AddDisplay, adddisplay, (const std::string& name, const std::string& location, const std::string& address, const std::string& text), (name, location, address, text)) \
  X(AddBookmark, addbookmark, (uint64_t id, const std::string& title, const std::vector<uint64_t>& recordingtokens, const std::vector<uint64_t>& grouptokens, const std::vector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const std::string& message), (id, title, recordingtokens, grouptokens, usertokens, starttime, endtime, message)) \
  X(AddNode, addnode, (const std::string& address, const std::string& password), (address, password)) \
  X(AddRTMPOutput, addrtmpoutput, (const std::string& name, uint64_t recordingtoken, const std::string& rtmpuri, const std::string& rtmpkey), (name, recordingtoken, rtmpuri, rtmpkey)) \
  X(AddSchedule, addschedule, (const std::string& name, const std::vector<bool>& schedule), (name, schedule)) \
  X(AddSMTPServer, addsmtpserver, (const std::string& name, const std::string& host, uint16_t port, const std::string& username, const std::string& password, const std::string& senderemail, const std::string& sendername), (name, host, port, username, password, senderemail, sendername))
// clang-format on
