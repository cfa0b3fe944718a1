#pragma once
// The server events that the client reports, one row per callback in declaration order:
//
//   X(Callback, event, (parameters), (argument names))
//
// `event` is the message number of the event frame that raises it; 0 for `Disconnected`
// (raised by the client itself) and `MessageReceived` (every frame). Every callback is pure
// virtual in the client except `MessageReceived`, whose row uses Y instead of X: it has an
// empty body there. Declarations, overrides and the test double are generated from this list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>

#include "client/enumerations.h"
#include "client/message.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"

// clang-format off
#define QUARVEX_CLIENT_EVENTS(X, Y) \
  X(APIChanged, 8116, (const std::string& key, bool enabled, quarvex::APIState state, const std::string& statemessage), (key, enabled, state, statemessage)) \
  X(BookmarkAdded, 8113, (uint64_t id, const std::string& title, const std::vector<uint64_t>& recordingtokens, const std::vector<uint64_t>& grouptokens, const std::vector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const std::string& message), (id, title, recordingtokens, grouptokens, usertokens, starttime, endtime, message)) \
  X(BookmarkChanged, 8114, (uint64_t id, const std::string& title, const std::vector<uint64_t>& recordingtokens, const std::vector<uint64_t>& grouptokens, const std::vector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const std::string& message), (id, title, recordingtokens, grouptokens, usertokens, starttime, endtime, message)) \
  X(BookmarkRemoved, 8115, (uint64_t id), (id)) \
  X(ClipAdded, 117, (uint64_t token, const std::string& name, const std::vector<uint64_t>& recordingtokens, uint64_t starttime, uint64_t endtime, uint64_t expirytime, uint64_t size, const std::string& md5), (token, name, recordingtokens, starttime, endtime, expirytime, size, md5)) \
  X(ClipRemoved, 118, (uint64_t token), (token)) \
  X(CloudReportingChanged, 8110, (bool cloudreporting), (cloudreporting)) \
  X(ControlStreamEnd, 8000, (uint64_t token, uint64_t requestindex, uint16_t code), (token, requestindex, code)) \
  X(CoralDetectorFrame, 8132, (uint64_t token, uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, uint16_t type, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, timestamp, sequence, progress, signature, signaturesize, type, payload, payloadsize)) \
  X(Disconnected, 0, (), ()) \
  X(DiscoveryHello, 8001, (const std::vector<std::string>& addresses, const std::vector<std::string>& scopes), (addresses, scopes)) \
  X(DiskStateAdded, 8087, (const std::string& id, const std::string& device, quarvex::SmartStatus smartstatus), (id, device, smartstatus)) \
  X(DiskStateChanged, 8088, (const std::string& id, const std::string& device, quarvex::SmartStatus smartstatus), (id, device, smartstatus)) \
  X(DiskStateRemoved, 8089, (const std::string& id), (id)) \
  X(DisplayAdded, 8105, (uint64_t token, const std::string& name, const std::string& location, const std::string& address), (token, name, location, address)) \
  X(DisplayChanged, 8106, (uint64_t token, const std::string& name, const std::string& location, const std::string& address), (token, name, location, address)) \
  X(DisplayLayoutPaneStateChanged, 8108, (uint64_t displaytoken, uint64_t layouttoken, uint64_t panetoken, quarvex::DisplayLayoutPaneState state, const std::string& statemessage, uint64_t deviceidentifier, uint64_t recordingtoken, uint32_t recordingtrackid), (displaytoken, layouttoken, panetoken, state, statemessage, deviceidentifier, recordingtoken, recordingtrackid)) \
  X(DisplayRemoved, 8107, (uint64_t token), (token)) \
  X(DisplayStateChanged, 8109, (uint64_t displaytoken, uint64_t identifier, quarvex::DisplayConnectionState state, const std::string& statemessage, const std::vector<quarvex::DISPLAYLAYOUT>& layouts, uint64_t activelayouttoken), (displaytoken, identifier, state, statemessage, layouts, activelayouttoken)) \
  X(DVLAAPIKeyChanged, 8125, (const std::string& dvlaapikey), (dvlaapikey)) \
  X(EventActionAdded, 8090, (uint64_t token, const std::string& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs, const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled), (token, name, eventactioninputs, eventactionoutputs, enabled)) \
  X(EventActionChanged, 8091, (uint64_t token, const std::string& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs, const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled), (token, name, eventactioninputs, eventactionoutputs, enabled)) \
  X(EventActionRemoved, 8092, (uint64_t eventactiontoken), (eventactiontoken)) \
  X(FileAdded, 8002, (uint64_t token, const std::string& path, const std::string& mountpoint, uint64_t numchunks, uint64_t chunksize, bool automount, quarvex::FileState state, quarvex::FileMonitorState monitorstate), (token, path, mountpoint, numchunks, chunksize, automount, state, monitorstate)) \
  X(FileRemoved, 8003, (uint64_t token), (token)) \
  X(FileMonitorStateChanged, 8004, (uint64_t token, quarvex::FileMonitorState monitorstate), (token, monitorstate)) \
  X(FileStateChanged, 8005, (uint64_t token, quarvex::FileState state), (token, state)) \
  X(FileStatistics, 8123, (const quarvex::FILESSTATISTICS& filestatistics), (filestatistics)) \
  X(FindMotionEnd, 8058, (uint64_t token, uint64_t ret), (token, ret)) \
  X(FindMotionProgress, 8060, (uint64_t token, float progress), (token, progress)) \
  X(FindMotionResult, 8059, (uint64_t token, uint64_t start, uint64_t end), (token, start, end)) \
  X(FindObjectEnd, 8061, (uint64_t token, uint64_t ret), (token, ret)) \
  X(FindObjectProgress, 8063, (uint64_t token, float progress), (token, progress)) \
  X(FindObjectResult, 8062, (uint64_t token, uint64_t start, uint64_t end, quarvex::ObjectClass objectclass, uint64_t id, uint64_t largesttime, float largestx, float largesty, float largestwidth, float largestheight), (token, start, end, objectclass, id, largesttime, largestx, largesty, largestwidth, largestheight)) \
  X(G711Frame, 8086, (uint64_t token, uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, timestamp, sequence, progress, signature, signaturesize, payload, payloadsize)) \
  X(TextNotification, 8117, (const std::string& text), (text)) \
  X(Goodbye, 8006, (), ()) \
  X(GPSDeviceChanged, 8073, (const std::string& gpsdevice), (gpsdevice)) \
  X(GPSDeviceStateChanged, 8074, (uint64_t time, quarvex::GPSDeviceState state, const std::string& message), (time, state, message)) \
  X(GroupAdded, 8007, (uint64_t token, const std::string& name, const std::string& ldapgroupname, bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings, bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio, bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers), (token, name, ldapgroupname, managenodes, managedisplays, manageeventactions, manageusers, managerecordings, managemaps, managemedia, managedevice, manageplugins, reboot, allrecordings, recordings, manageio, manageshellydevices, managertmpoutputs, managenetworkinterfaces, manageschedules, managesmtpservers)) \
  X(GroupChanged, 8008, (uint64_t token, const std::string& name, const std::string& ldapgroupname, bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings, bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio, bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers), (token, name, ldapgroupname, managenodes, managedisplays, manageeventactions, manageusers, managerecordings, managemaps, managemedia, managedevice, manageplugins, reboot, allrecordings, recordings, manageio, manageshellydevices, managertmpoutputs, managenetworkinterfaces, manageschedules, managesmtpservers)) \
  X(GroupRemoved, 8009, (uint64_t token), (token)) \
  X(GuiOrderChanged, 8072, (const std::vector<std::pair<uint64_t, uint64_t>>& recordingsorder, const std::vector<std::pair<uint64_t, uint64_t>>& mapsorder, const std::vector<std::pair<uint64_t, uint64_t>>& displaysorder, const std::vector<std::pair<uint64_t, uint64_t>>& shellydevicesorder), (recordingsorder, mapsorder, displaysorder, shellydevicesorder)) \
  X(H265Frame, 8054, (uint64_t token, uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, bool donl, const uint32_t* offsets, size_t offsetcount, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, marker, timestamp, sequence, progress, signature, signaturesize, donl, offsets, offsetcount, payload, payloadsize)) \
  X(H264Frame, 8010, (uint64_t token, uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, const uint32_t* offsets, size_t offsetcount, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, marker, timestamp, sequence, progress, signature, signaturesize, offsets, offsetcount, payload, payloadsize)) \
  X(HardwareStats, 8011, (uint64_t time, const std::vector<quarvex::DISKSTAT>& diskstats, double cpuusage, uint64_t totalmemory, uint64_t availablememory, const std::vector<quarvex::GPUSTAT>& gpustats), (time, diskstats, cpuusage, totalmemory, availablememory, gpustats)) \
  X(IOChanged, 8128, (const std::vector<quarvex::IOCHIP>& chips), (chips)) \
  X(IOInputLineStateChanged, 8130, (const std::string& chipname, uint32_t line, bool value), (chipname, line, value)) \
  X(IOOutputLineStateChanged, 8131, (const std::string& chipname, uint32_t line, bool value), (chipname, line, value)) \
  X(IOStateChanged, 8129, (quarvex::IOState state, const std::string& statemessage), (state, statemessage)) \
  X(JPEGFrame, 8012, (uint64_t token, uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, uint16_t restartinterval, uint32_t typespecific, uint8_t type, uint8_t q, uint8_t width, uint8_t height, const uint8_t* lqt, const uint8_t* cqt, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, timestamp, sequence, progress, signature, signaturesize, restartinterval, typespecific, type, q, width, height, lqt, cqt, payload, payloadsize)) \
  X(LayoutAdded, 8068, (const quarvex::LAYOUT& layout), (layout)) \
  X(LayoutChanged, 8069, (const quarvex::LAYOUT& layout), (layout)) \
  X(LayoutNameChanged, 8070, (uint64_t token, const std::string& name), (token, name)) \
  X(LayoutRemoved, 8071, (uint64_t token), (token)) \
  X(LDAPChanged, 8118, (const quarvex::LDAP_DETAILS& ldap), (ldap)) \
  X(LocationChanged, 8057, (uint64_t time, const boost::optional<quarvex::LATLONG>& latlong), (time, latlong)) \
  X(LocationRetentionTimeChanged, 8075, (uint64_t locationretentiontime), (locationretentiontime)) \
  X(MapAdded, 8048, (uint64_t token, const std::string& name, const std::string& location, const std::string& imagemd5), (token, name, location, imagemd5)) \
  X(MapChanged, 8049, (uint64_t token, const std::string& name, const std::string& location, const std::string& imagemd5), (token, name, location, imagemd5)) \
  X(MapRemoved, 8050, (uint64_t token), (token)) \
  X(MediaProfileAdded, 8098, (const std::string& token, const std::string& name, uint64_t mediavideosourcetoken, uint64_t mediavideoencodertoken), (token, name, mediavideosourcetoken, mediavideoencodertoken)) \
  X(MediaProfileNameChanged, 8099, (const std::string& token, const std::string& name), (token, name)) \
  X(MediaProfileRemoved, 8100, (const std::string& token), (token)) \
  X(MediaVideoEncoderChanged, 8101, (uint64_t token, const std::string& encodingname, uint32_t width, uint32_t height, uint32_t framerate, uint32_t bitrate, const boost::optional<quarvex::H264CONFIGURATION>& h264configuration, const boost::optional<quarvex::MJPGCONFIGURATION>& mjpgconfiguration), (token, encodingname, width, height, framerate, bitrate, h264configuration, mjpgconfiguration)) \
  Y(MessageReceived, 0, (quarvex::Message message, uint32_t size), (message, size)) \
  X(MetadataFrame, 8013, (uint64_t token, uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, uint16_t type, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, timestamp, sequence, progress, signature, signaturesize, type, payload, payloadsize)) \
  X(QuarvexHTTPPortsChanged, 8126, (const std::vector<uint16_t>& quarvexhttpports), (quarvexhttpports)) \
  X(MountPointAdded, 8051, (uint64_t id, uint64_t parentid, uint64_t majorstdev, uint64_t minorstdev, const std::string& path, const std::string& type, const std::string& source), (id, parentid, majorstdev, minorstdev, path, type, source)) \
  X(MountPointRemoved, 8052, (uint64_t id, uint64_t parentid, uint64_t majorstdev, uint64_t minorstdev, const std::string& path, const std::string& type, const std::string& source), (id, parentid, majorstdev, minorstdev, path, type, source)) \
  X(MPEG4Frame, 8014, (uint64_t token, uint64_t requestindex, uint64_t codecindex, bool marker, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, marker, timestamp, sequence, progress, signature, signaturesize, payload, payloadsize)) \
  X(MQTTChanged, 8096, (const std::string& hostname, uint16_t port, const std::string& username, const std::string& password, quarvex::MQTTState state, const std::string& statemessage), (hostname, port, username, password, state, statemessage)) \
  X(MQTTStateChanged, 8097, (quarvex::MQTTState state, const std::string& statemessage), (state, statemessage)) \
  X(NameChanged, 8056, (const std::string& name), (name)) \
  X(NetworkInterfaceAdded, 8142, (const quarvex::NETWORKINTERFACE& networkinterface), (networkinterface)) \
  X(NetworkInterfaceChanged, 8143, (const quarvex::NETWORKINTERFACE& networkinterface), (networkinterface)) \
  X(NetworkInterfaceRemoved, 8144, (uint64_t token), (token)) \
  X(NewCodecIndex, 8015, (uint64_t token, uint64_t id, quarvex::Codec codec, const std::string& parameters, uint64_t timestamp), (token, id, codec, parameters, timestamp)) \
  X(NodeAdded, 8120, (uint64_t token, const std::string& address, const std::string& password, quarvex::NodeState state, const std::string& statemessage), (token, address, password, state, statemessage)) \
  X(NodeRemoved, 8121, (uint64_t token), (token)) \
  X(NodeStateChanged, 8122, (uint64_t token, quarvex::NodeState state, const std::string& statemessage), (token, state, statemessage)) \
  X(ObjectDetectorFrame, 8066, (uint64_t token, uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, uint16_t type, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, timestamp, sequence, progress, signature, signaturesize, type, payload, payloadsize)) \
  X(ObjectTrackAdded, 8077, (uint64_t token, uint32_t objecttrackid, uint32_t trackid, uint64_t time, uint64_t objectid, quarvex::ObjectClass objectclass, float x, float y, float width, float height, float score), (token, objecttrackid, trackid, time, objectid, objectclass, x, y, width, height, score)) \
  X(ObjectTrackRemoved, 8079, (uint64_t token, uint32_t objecttrackid, uint32_t trackid, uint64_t time, uint64_t starttime, uint64_t endtime, quarvex::ObjectClass objectclass), (token, objecttrackid, trackid, time, starttime, endtime, objectclass)) \
  X(ObjectTrackUpdated, 8078, (uint64_t token, uint32_t objecttrackid, uint32_t trackid, uint64_t time, uint64_t objectid, quarvex::ObjectClass objectclass, float x, float y, float width, float height, float score), (token, objecttrackid, trackid, time, objectid, objectclass, x, y, width, height, score)) \
  X(ONVIFUserAdded, 8016, (uint64_t token, const std::string& username, quarvex::ONVIFUserlevel onvifuserlevel), (token, username, onvifuserlevel)) \
  X(ONVIFUserChanged, 8017, (uint64_t token, const boost::optional<std::string>& username, quarvex::ONVIFUserlevel onvifuserlevel), (token, username, onvifuserlevel)) \
  X(ONVIFUserRemoved, 8018, (uint64_t token), (token)) \
  X(OpenStreetMapBaseUrisChanged, 8076, (const std::vector<std::string>& openstreetmapbaseuris), (openstreetmapbaseuris)) \
  X(PCMFrame, 8085, (uint64_t token, uint64_t requestindex, uint64_t codecindex, uint64_t timestamp, int64_t sequence, float progress, const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize), (token, requestindex, codecindex, timestamp, sequence, progress, signature, signaturesize, payload, payloadsize)) \
  X(PluginAdded, 8080, (uint64_t token, const std::string& name, bool enabled, const std::string& parameters, uint64_t priority, quarvex::PluginState state, const std::string& statemessage), (token, name, enabled, parameters, priority, state, statemessage)) \
  X(PluginChanged, 8081, (uint64_t token, bool enabled, const std::string& parameters, uint64_t priority, quarvex::PluginState state, const std::string& statemessage), (token, enabled, parameters, priority, state, statemessage)) \
  X(PluginLogMessage, 8082, (uint64_t plugintoken, uint64_t time, quarvex::Severity severity, const std::string& message), (plugintoken, time, severity, message)) \
  X(PluginRemoved, 8083, (uint64_t token), (token)) \
  X(PluginStateChanged, 8084, (uint64_t token, quarvex::PluginState state, const std::string& statemessage), (token, state, statemessage)) \
  X(ReceiverAdded, 8019, (uint64_t token, quarvex::ReceiverMode mode, const std::string& mediauri, bool autocreated, const std::string& username, const std::string& password, const std::vector<std::string>& parameters, quarvex::ReceiverState state), (token, mode, mediauri, autocreated, username, password, parameters, state)) \
  X(ReceiverChanged, 8021, (uint64_t token, quarvex::ReceiverMode mode, const std::string& mediauri, bool autocreated, const std::string& username, const std::string& password, const std::vector<std::string>& parameters), (token, mode, mediauri, autocreated, username, password, parameters)) \
  X(ReceiverRemoved, 8020, (uint64_t token), (token)) \
  X(RecordingActiveJobChanged, 8022, (uint64_t token, const boost::optional<uint64_t>& activejob), (token, activejob)) \
  X(RecordingAdded, 8023, (uint64_t nodetoken, uint64_t token, const std::string& sourceid, const std::string& name, const std::string& location, const std::string& description, const std::string& address, const std::string& content, uint64_t retentiontime, bool adaptivestreaming, bool relativelocation, double orientation, const boost::optional<double>& latitude, const boost::optional<double>& longitude, const boost::optional<uint64_t>& activejob, quarvex::RecordingType type), (nodetoken, token, sourceid, name, location, description, address, content, retentiontime, adaptivestreaming, relativelocation, orientation, latitude, longitude, activejob, type)) \
  X(RecordingChanged, 8024, (uint64_t nodetoken, uint64_t token, const std::string& sourceid, const std::string& name, const std::string& location, const std::string& description, const std::string& address, const std::string& content, uint64_t retentiontime, bool adaptivestreaming, bool relativelocation, double orientation, const boost::optional<double>& latitude, const boost::optional<double>& longitude, const boost::optional<uint64_t>& activejob, quarvex::RecordingType type), (nodetoken, token, sourceid, name, location, description, address, content, retentiontime, adaptivestreaming, relativelocation, orientation, latitude, longitude, activejob, type)) \
  X(RecordingJobAdded, 8025, (uint64_t recordingtoken, uint64_t token, const std::string& name, bool enabled, uint64_t priority, quarvex::RecordingJobState state), (recordingtoken, token, name, enabled, priority, state)) \
  X(RecordingJobChanged, 8026, (uint64_t recordingtoken, uint64_t token, const std::string& name, bool enabled, uint64_t priority), (recordingtoken, token, name, enabled, priority)) \
  X(RecordingJobRemoved, 8027, (uint64_t recordingtoken, uint64_t token), (recordingtoken, token)) \
  X(RecordingJobSourceAdded, 8028, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t token, uint64_t receivertoken), (recordingtoken, recordingjobtoken, token, receivertoken)) \
  X(RecordingJobSourceRemoved, 8029, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t token), (recordingtoken, recordingjobtoken, token)) \
  X(RecordingJobSourceTrackAdded, 8033, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t recordingjobsourcetoken, uint64_t token, uint32_t recordingtrackid, const std::vector<std::string>& parameters, quarvex::RecordingJobState state, const std::string& error, const std::vector<std::string>& activeparameters), (recordingtoken, recordingjobtoken, recordingjobsourcetoken, token, recordingtrackid, parameters, state, error, activeparameters)) \
  X(RecordingJobSourceTrackLogMessage, 8034, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t recordingjobsourcetoken, uint64_t token, uint64_t time, quarvex::Severity severity, const std::string& message), (recordingtoken, recordingjobtoken, recordingjobsourcetoken, token, time, severity, message)) \
  X(RecordingJobSourceTrackRemoved, 8035, (uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t recordingjobsourcetoken, uint64_t token), (recordingtoken, recordingjobtoken, recordingjobsourcetoken, token)) \
  X(RecordingRemoved, 8030, (uint64_t nodetoken, uint64_t token), (nodetoken, token)) \
  X(RecordingJobLogMessage, 8031, (uint64_t recordingtoken, uint64_t token, uint64_t time, quarvex::Severity severity, const std::string& message), (recordingtoken, token, time, severity, message)) \
  X(RecordingJobSourceTrackActiveParametersChanged, 8032, (uint64_t recording, uint64_t recordingjob, uint64_t recordingjobsource, uint64_t recordingjobsourcetrack, const std::vector<std::string>& activeparameters), (recording, recordingjob, recordingjobsource, recordingjobsourcetrack, activeparameters)) \
  X(RecordingJobSourceTrackStateChanged, 8036, (uint64_t recording, uint64_t recordingjob, uint64_t recordingjobsource, uint64_t recordingjobsourcetrack, uint64_t time, quarvex::RecordingJobState state, const std::string& error), (recording, recordingjob, recordingjobsource, recordingjobsourcetrack, time, state, error)) \
  X(RecordingLogMessage, 8037, (uint64_t token, uint64_t time, quarvex::Severity severity, const std::string& message), (token, time, severity, message)) \
  X(RecordingStatistics, 8067, (uint64_t time, const std::vector<quarvex::RECORDINGSTATISTICS>& recordingsstatistics), (time, recordingsstatistics)) \
  X(RecordingTrackCodecAdded, 8064, (uint64_t recordingtoken, uint32_t recordingtrackid, uint64_t id, quarvex::Codec codec, const std::string& parameters, uint64_t timestamp), (recordingtoken, recordingtrackid, id, codec, parameters, timestamp)) \
  X(RecordingTrackCodecRemoved, 8065, (uint64_t recordingtoken, uint32_t recordingtrackid, uint64_t id), (recordingtoken, recordingtrackid, id)) \
  X(RecordingTrackLogMessage, 8038, (uint64_t recordingtoken, uint32_t id, uint64_t time, quarvex::Severity severity, const std::string& message), (recordingtoken, id, time, severity, message)) \
  X(RTMPOutputAdded, 8138, (uint64_t token, const std::string& name, uint64_t recordingtoken, const std::string& rtmpuri, const std::string& rtmpkey, quarvex::RTMPOutputState state, const std::string& statemessage), (token, name, recordingtoken, rtmpuri, rtmpkey, state, statemessage)) \
  X(RTMPOutputChanged, 8139, (uint64_t token, const std::string& name, uint64_t recordingtoken, const std::string& rtmpuri, const std::string& rtmpkey, quarvex::RTMPOutputState state, const std::string& statemessage), (token, name, recordingtoken, rtmpuri, rtmpkey, state, statemessage)) \
  X(RTMPOutputRemoved, 8140, (uint64_t token), (token)) \
  X(ScheduleAdded, 8145, (uint64_t nodetoken, uint64_t scheduletoken, const std::string& name, const std::vector<bool>& schedule, bool state), (nodetoken, scheduletoken, name, schedule, state)) \
  X(ScheduleChanged, 8146, (uint64_t nodetoken, uint64_t scheduletoken, const std::string& name, const std::vector<bool>& schedule, bool state), (nodetoken, scheduletoken, name, schedule, state)) \
  X(ScheduleRemoved, 8147, (uint64_t nodetoken, uint64_t token), (nodetoken, token)) \
  X(ScheduleStateChanged, 8148, (uint64_t nodetoken, uint64_t scheduletoken, bool state), (nodetoken, scheduletoken, state)) \
  X(ServerLogMessage, 8039, (uint64_t time, quarvex::Severity severity, const std::string& message), (time, severity, message)) \
  X(ShellyDeviceStateChanged, 8135, (uint64_t shellydevicetoken, bool state), (shellydevicetoken, state)) \
  X(ShellyDeviceRemoved, 8134, (uint64_t shellydevicetoken), (shellydevicetoken)) \
  X(ShellyDeviceAdded, 8133, (const quarvex::SHELLY_DEVICE& shellydevice), (shellydevice)) \
  X(ShellyDeviceInputStateChanged, 8136, (uint64_t shellydevicetoken, int32_t id, bool state), (shellydevicetoken, id, state)) \
  X(ShellyDeviceOutputStateChanged, 8137, (uint64_t shellydevicetoken, int32_t id, bool state, const boost::optional<double>& temperature, const boost::optional<bool>& override), (shellydevicetoken, id, state, temperature, override)) \
  X(SMTPServerAdded, 8149, (uint64_t nodetoken, uint64_t token, const std::string& name, const std::string& host, uint16_t port, const std::string& username, const std::string& password, const std::string& senderemail, const std::string& sendername), (nodetoken, token, name, host, port, username, password, senderemail, sendername)) \
  X(SMTPServerChanged, 8150, (uint64_t nodetoken, uint64_t token, const std::string& name, const std::string& host, uint16_t port, const std::string& username, const std::string& password, const std::string& senderemail, const std::string& sendername), (nodetoken, token, name, host, port, username, password, senderemail, sendername)) \
  X(SMTPServerRemoved, 8151, (uint64_t nodetoken, uint64_t token), (nodetoken, token)) \
  X(SystemTimeChanged, 8119, (), ()) \
  X(TelegramBotTokenChanged, 8141, (const std::string& telegrambottoken), (telegrambottoken)) \
  X(TrackAdded, 8040, (uint64_t nodetoken, uint64_t recordingtoken, uint32_t id, const std::string& token, quarvex::TrackType tracktype, const std::string& description, bool fixedfiles, bool digitalsigning, bool encrypt, uint32_t flushfrequency, bool recordonevent, uint32_t preeventtimerecordonevent, uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files, const std::vector<quarvex::CODECINDEX>& codecindices, const std::vector<std::pair<uint64_t, uint64_t>>& totaltrackdata), (nodetoken, recordingtoken, id, token, tracktype, description, fixedfiles, digitalsigning, encrypt, flushfrequency, recordonevent, preeventtimerecordonevent, posteventtimerecordonevent, files, codecindices, totaltrackdata)) \
  X(TrackChanged, 8041, (uint64_t nodetoken, uint64_t recordingtoken, uint32_t id, const std::string& token, quarvex::TrackType tracktype, const std::string& description, bool fixedfiles, bool digitalsigning, bool encrypt, uint32_t flushfrequency, bool recordonevent, uint32_t preeventtimerecordonevent, uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files, const std::vector<quarvex::CODECINDEX>& codecindices, const std::vector<std::pair<uint64_t, uint64_t>>& totaltrackdata), (nodetoken, recordingtoken, id, token, tracktype, description, fixedfiles, digitalsigning, encrypt, flushfrequency, recordonevent, preeventtimerecordonevent, posteventtimerecordonevent, files, codecindices, totaltrackdata)) \
  X(TrackDeleteData, 8042, (uint64_t recording, uint32_t trackid, const boost::optional<uint64_t>& start, const boost::optional<uint64_t>& end), (recording, trackid, start, end)) \
  X(TrackRemoved, 8043, (uint64_t nodetoken, uint64_t recordingtoken, uint32_t id), (nodetoken, recordingtoken, id)) \
  X(TrackSetData, 8044, (uint64_t recording, uint32_t trackid, const std::vector<quarvex::INDEX>& indices), (recording, trackid, indices)) \
  X(UPNPEnabledChanged, 8127, (bool enabled), (enabled)) \
  X(UserAdded, 8045, (uint64_t token, const std::string& username, uint64_t group, const std::vector<int64_t>& telegramids), (token, username, group, telegramids)) \
  X(UserChanged, 8046, (uint64_t token, uint64_t group, const std::vector<int64_t>& telegramids), (token, group, telegramids)) \
  X(UserDeviceAdded, 8093, (uint64_t usertoken, const std::string& platform, const std::string& device, uint64_t lastseen), (usertoken, platform, device, lastseen)) \
  X(UserDeviceChanged, 8094, (uint64_t usertoken, const std::string& platform, const std::string& device, uint64_t lastseen), (usertoken, platform, device, lastseen)) \
  X(UserDeviceRemoved, 8095, (uint64_t usertoken, const std::string& platform, const std::string& device, uint64_t lastseen), (usertoken, platform, device, lastseen)) \
  X(SendUserMessage, 8124, (uint64_t time, const std::string& message, const std::vector<uint8_t>& image, quarvex::EventActionInputType origineventtype, uint64_t recordingtoken), (time, message, image, origineventtype, recordingtoken)) \
  X(UserRemoved, 8047, (uint64_t token), (token)) \
  X(StatusNotification, 8112, (bool flag, uint32_t firstvalue, uint32_t secondvalue), (flag, firstvalue, secondvalue))
// clang-format on

// Expands the argument names of a row to a list that can follow other arguments:
// `f(first QUARVEX_EVENT_ARGUMENTS args)` is `f(first, a, b)` for (a, b) and `f(first)` for ().
#define QUARVEX_EVENT_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
