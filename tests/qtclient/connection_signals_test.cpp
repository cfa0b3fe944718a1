// The event signals of client::Connection: their declarations against the expected list, the
// conversions from the callbacks' arguments, the callbacks that emit nothing, and the
// delivery of every kind of parameter to a slot in another thread.

#include "qtclient/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QMetaMethod>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtTest/QSignalSpy>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "tests/qtclient/jpeg_bytes.h"

namespace {

// One expected parameter. Both members point to string literals, which live as long as the
// program, so nothing has to be copied or freed.
struct Parameter {
  // The type is compared as text after Qt's normalization, so a parameter declared as a const
  // reference is listed by its plain type: "QString" stands for const QString&. An alias is not
  // resolved, so the spelling has to follow the declaration, namespace included.
  const char* type;
  // Compared exactly with the name Qt recorded from the declaration. Renaming a parameter in the
  // signal therefore fails the test even when its type stays the same.
  const char* name;
};

// One expected signal. Its place in the list matters as much as its content, because the test
// pairs the first entry with the first signal of the class, the second with the second, and so on.
struct Signal {
  const char* name;
  // Listed in declaration order, and empty for a signal without parameters such as
  // SignalDisconnected.
  std::vector<Parameter> parameters;
};

// The signals in declaration order, with their parameters' types and names.
const std::vector<Signal>& ExpectedSignals() {
  // Built on the first call and kept until the program ends, so references to its entries stay
  // valid. A new signal needs its entry at the same place as its declaration, otherwise the
  // entries behind it are compared with the wrong signals. The order is not alphabetical:
  // SignalFileRemoved comes before SignalFileMonitorStateChanged. Similar signals can differ on
  // purpose of the table: SignalUserChanged has no user name, unlike SignalUserAdded, and
  // QVector<uint64_t> and std::vector<uint64_t> are different types here.
  static const std::vector<Signal> expected = {
      {"SignalAPIChanged", {{"QString", "key"}, {"bool", "enabled"}, {"quarvex::APIState", "state"}, {"QString", "statemessage"}}},
      {"SignalBookmarkAdded", {{"uint64_t", "id"}, {"QString", "title"}, {"QVector<uint64_t>", "recordingtokens"}, {"QVector<uint64_t>", "grouptokens"}, {"QVector<uint64_t>", "usertokens"}, {"uint64_t", "starttime"}, {"uint64_t", "endtime"}, {"QString", "message"}}},
      {"SignalBookmarkChanged", {{"uint64_t", "id"}, {"QString", "title"}, {"QVector<uint64_t>", "recordingtokens"}, {"QVector<uint64_t>", "grouptokens"}, {"QVector<uint64_t>", "usertokens"}, {"uint64_t", "starttime"}, {"uint64_t", "endtime"}, {"QString", "message"}}},
      {"SignalBookmarkRemoved", {{"uint64_t", "id"}}},
      {"SignalClipAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"QVector<uint64_t>", "recordingtokens"}, {"uint64_t", "starttime"}, {"uint64_t", "endtime"}, {"uint64_t", "expirytime"}, {"uint64_t", "size"}, {"QString", "md5"}}},
      {"SignalClipRemoved", {{"uint64_t", "token"}}},
      {"SignalCloudReportingChanged", {{"bool", "cloudreporting"}}},
      {"SignalDisconnected", {}},
      {"SignalDiscoveryHello", {{"QVector<QString>", "addresses"}, {"client::Scopes", "scopes"}}},
      {"SignalDiskStateAdded", {{"QString", "id"}, {"QString", "device"}, {"quarvex::SmartStatus", "smartstatus"}}},
      {"SignalDiskStateChanged", {{"QString", "id"}, {"QString", "device"}, {"quarvex::SmartStatus", "smartstatus"}}},
      {"SignalDiskStateRemoved", {{"QString", "id"}}},
      {"SignalDisplayAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"QString", "location"}, {"QString", "address"}}},
      {"SignalDisplayChanged", {{"uint64_t", "token"}, {"QString", "name"}, {"QString", "location"}, {"QString", "address"}}},
      {"SignalDisplayLayoutPaneStateChanged", {{"uint64_t", "displaytoken"}, {"uint64_t", "layouttoken"}, {"uint64_t", "panetoken"}, {"quarvex::DisplayLayoutPaneState", "state"}, {"QString", "statemessage"}, {"uint64_t", "deviceidentifier"}, {"uint64_t", "recordingtoken"}, {"uint32_t", "recordingtrackid"}}},
      {"SignalDisplayRemoved", {{"uint64_t", "token"}}},
      {"SignalDisplayStateChanged", {{"uint64_t", "displaytoken"}, {"uint64_t", "identifier"}, {"quarvex::DisplayConnectionState", "state"}, {"QString", "statemessage"}, {"std::vector<quarvex::DISPLAYLAYOUT>", "layouts"}, {"uint64_t", "activelayouttoken"}}},
      {"SignalDVLAAPIKeyChanged", {{"QString", "dvlaapikey"}}},
      {"SignalEventActionAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"std::vector<quarvex::EVENTACTIONINPUT>", "eventactioninputs"}, {"std::vector<quarvex::EVENTACTIONOUTPUT>", "eventactionoutputs"}, {"bool", "enabled"}}},
      {"SignalEventActionChanged", {{"uint64_t", "token"}, {"QString", "name"}, {"std::vector<quarvex::EVENTACTIONINPUT>", "eventactioninputs"}, {"std::vector<quarvex::EVENTACTIONOUTPUT>", "eventactionoutputs"}, {"bool", "enabled"}}},
      {"SignalEventActionRemoved", {{"uint64_t", "eventactiontoken"}}},
      {"SignalFileAdded", {{"uint64_t", "token"}, {"QString", "path"}, {"QString", "mountpoint"}, {"uint64_t", "numchunks"}, {"uint64_t", "chunksize"}, {"bool", "automount"}, {"quarvex::FileState", "state"}, {"quarvex::FileMonitorState", "monitorstate"}}},
      {"SignalFileRemoved", {{"uint64_t", "token"}}},
      {"SignalFileMonitorStateChanged", {{"uint64_t", "token"}, {"quarvex::FileMonitorState", "monitorstate"}}},
      {"SignalFileStateChanged", {{"uint64_t", "token"}, {"quarvex::FileState", "state"}}},
      {"SignalFindMotionEnd", {{"uint64_t", "token"}, {"uint64_t", "ret"}}},
      {"SignalFindMotionProgress", {{"uint64_t", "token"}, {"float", "progress"}}},
      {"SignalFindMotionResult", {{"uint64_t", "token"}, {"uint64_t", "start"}, {"uint64_t", "end"}}},
      {"SignalFindObjectEnd", {{"uint64_t", "token"}, {"uint64_t", "ret"}}},
      {"SignalFindObjectProgress", {{"uint64_t", "token"}, {"float", "progress"}}},
      {"SignalFindObjectResult", {{"uint64_t", "token"}, {"uint64_t", "start"}, {"uint64_t", "end"}, {"quarvex::ObjectClass", "objectclass"}, {"uint64_t", "id"}, {"uint64_t", "largesttime"}, {"float", "largestx"}, {"float", "largesty"}, {"float", "largestwidth"}, {"float", "largestheight"}}},
      {"SignalGroupAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"QString", "ldapgroupname"}, {"bool", "managenodes"}, {"bool", "managedisplays"}, {"bool", "manageeventactions"}, {"bool", "manageusers"}, {"bool", "managerecordings"}, {"bool", "managemaps"}, {"bool", "managemedia"}, {"bool", "managedevice"}, {"bool", "manageplugins"}, {"bool", "reboot"}, {"bool", "allrecordings"}, {"std::vector<uint64_t>", "recordings"}, {"bool", "manageio"}, {"bool", "manageshellydevices"}, {"bool", "managertmpoutputs"}, {"bool", "managenetworkinterfaces"}, {"bool", "manageschedules"}, {"bool", "managesmtpservers"}}},
      {"SignalGroupChanged", {{"uint64_t", "token"}, {"QString", "name"}, {"QString", "ldapgroupname"}, {"bool", "managenodes"}, {"bool", "managedisplays"}, {"bool", "manageeventactions"}, {"bool", "manageusers"}, {"bool", "managerecordings"}, {"bool", "managemaps"}, {"bool", "managemedia"}, {"bool", "managedevice"}, {"bool", "manageplugins"}, {"bool", "reboot"}, {"bool", "allrecordings"}, {"std::vector<uint64_t>", "recordings"}, {"bool", "manageio"}, {"bool", "manageshellydevices"}, {"bool", "managertmpoutputs"}, {"bool", "managenetworkinterfaces"}, {"bool", "manageschedules"}, {"bool", "managesmtpservers"}}},
      {"SignalGroupRemoved", {{"uint64_t", "token"}}},
      {"SignalGuiOrderChanged", {{"std::vector<client::GUIORDER>", "recordingsorder"}, {"std::vector<client::GUIORDER>", "mapsorder"}, {"std::vector<client::GUIORDER>", "displaysorder"}, {"std::vector<client::GUIORDER>", "shellydevicesorder"}}},
      {"SignalHardwareStats", {{"uint64_t", "time"}, {"std::vector<quarvex::DISKSTAT>", "diskstats"}, {"double", "cpuusage"}, {"uint64_t", "totalmemory"}, {"uint64_t", "availablememory"}, {"std::vector<quarvex::GPUSTAT>", "gpustats"}}},
      {"SignalIOChanged", {{"QVector<quarvex::IOCHIP>", "chips"}}},
      {"SignalIOInputLineStateChanged", {{"std::string", "chipname"}, {"unsigned int", "line"}, {"bool", "value"}}},
      {"SignalIOOutputLineStateChanged", {{"std::string", "chipname"}, {"unsigned int", "line"}, {"bool", "value"}}},
      {"SignalIOStateChanged", {{"quarvex::IOState", "state"}, {"std::string", "statemessage"}}},
      {"SignalLayoutAdded", {{"quarvex::LAYOUT", "layout"}}},
      {"SignalLayoutChanged", {{"quarvex::LAYOUT", "layout"}}},
      {"SignalLayoutNameChanged", {{"uint64_t", "token"}, {"QString", "name"}}},
      {"SignalLayoutRemoved", {{"uint64_t", "token"}}},
      {"SignalLDAPChanged", {{"quarvex::LDAP_DETAILS", "ldap"}}},
      {"SignalLocationChanged", {{"uint64_t", "time"}, {"boost::optional<quarvex::LATLONG>", "latlong"}}},
      {"SignalLocationRetentionTimeChanged", {{"uint64_t", "locationretentiontime"}}},
      {"SignalMapAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"QString", "location"}, {"QString", "imagemd5"}}},
      {"SignalMapChanged", {{"uint64_t", "token"}, {"QString", "name"}, {"QString", "location"}, {"QString", "imagemd5"}}},
      {"SignalMapRemoved", {{"uint64_t", "token"}}},
      {"SignalMediaProfileAdded", {{"QString", "token"}, {"QString", "name"}, {"uint64_t", "mediavideosourcetoken"}, {"uint64_t", "mediavideoencodertoken"}}},
      {"SignalMediaProfileNameChanged", {{"QString", "token"}, {"QString", "name"}}},
      {"SignalMediaProfileRemoved", {{"QString", "token"}}},
      {"SignalMediaVideoEncoderChanged", {{"uint64_t", "token"}, {"QString", "encodingname"}, {"uint32_t", "width"}, {"uint32_t", "height"}, {"uint32_t", "framerate"}, {"uint32_t", "bitrate"}, {"boost::optional<quarvex::H264CONFIGURATION>", "h264configuration"}, {"boost::optional<quarvex::MJPGCONFIGURATION>", "mjpgconfiguration"}}},
      {"SignalQuarvexHTTPPortsChanged", {{"QVector<uint16_t>", "quarvexhttpports"}}},
      {"SignalMountPointAdded", {{"uint64_t", "id"}, {"uint64_t", "parentid"}, {"uint64_t", "majorstdev"}, {"uint64_t", "minorstdev"}, {"QString", "path"}, {"QString", "type"}, {"QString", "source"}}},
      {"SignalMountPointRemoved", {{"uint64_t", "id"}, {"uint64_t", "parentid"}, {"uint64_t", "majorstdev"}, {"uint64_t", "minorstdev"}, {"QString", "path"}, {"QString", "type"}, {"QString", "source"}}},
      {"SignalMQTTChanged", {{"QString", "hostname"}, {"uint16_t", "port"}, {"QString", "username"}, {"QString", "password"}, {"quarvex::MQTTState", "state"}, {"QString", "statemessage"}}},
      {"SignalMQTTStateChanged", {{"quarvex::MQTTState", "state"}, {"QString", "statemessage"}}},
      {"SignalNameChanged", {{"QString", "name"}}},
      {"SignalNetworkInterfaceAdded", {{"quarvex::NETWORKINTERFACE", "networkinterface"}}},
      {"SignalNetworkInterfaceChanged", {{"quarvex::NETWORKINTERFACE", "networkinterface"}}},
      {"SignalNetworkInterfaceRemoved", {{"uint64_t", "token"}}},
      {"SignalNodeAdded", {{"uint64_t", "token"}, {"QString", "address"}, {"QString", "password"}, {"quarvex::NodeState", "state"}, {"QString", "statemessage"}}},
      {"SignalNodeRemoved", {{"uint64_t", "token"}}},
      {"SignalNodeStateChanged", {{"uint64_t", "token"}, {"quarvex::NodeState", "state"}, {"QString", "statemessage"}}},
      {"SignalONVIFUserAdded", {{"uint64_t", "token"}, {"QString", "username"}, {"quarvex::ONVIFUserlevel", "onvifuserlevel"}}},
      {"SignalONVIFUserChanged", {{"uint64_t", "token"}, {"boost::optional<QString>", "username"}, {"quarvex::ONVIFUserlevel", "onvifuserlevel"}}},
      {"SignalONVIFUserRemoved", {{"uint64_t", "token"}}},
      {"SignalOpenStreetMapBaseUrisChanged", {{"QVector<QString>", "openstreetmapbaseuris"}}},
      {"SignalPluginAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"bool", "enabled"}, {"QString", "parameters"}, {"uint64_t", "priority"}, {"quarvex::PluginState", "state"}, {"QString", "statemessage"}}},
      {"SignalPluginChanged", {{"uint64_t", "token"}, {"bool", "enabled"}, {"QString", "parameters"}, {"uint64_t", "priority"}, {"quarvex::PluginState", "state"}, {"QString", "statemessage"}}},
      {"SignalPluginLogMessage", {{"uint64_t", "plugintoken"}, {"uint64_t", "time"}, {"quarvex::Severity", "severity"}, {"QString", "message"}}},
      {"SignalPluginRemoved", {{"uint64_t", "token"}}},
      {"SignalPluginStateChanged", {{"uint64_t", "token"}, {"quarvex::PluginState", "state"}, {"QString", "statemessage"}}},
      {"SignalGPSDeviceChanged", {{"QString", "gpsdevice"}}},
      {"SignalGPSDeviceStateChanged", {{"uint64_t", "time"}, {"quarvex::GPSDeviceState", "state"}, {"QString", "message"}}},
      {"SignalReceiverAdded", {{"uint64_t", "token"}, {"quarvex::ReceiverMode", "mode"}, {"QString", "mediauri"}, {"bool", "autocreated"}, {"QString", "username"}, {"QString", "password"}, {"QVector<QString>", "parameters"}, {"quarvex::ReceiverState", "state"}}},
      {"SignalReceiverChanged", {{"uint64_t", "token"}, {"quarvex::ReceiverMode", "mode"}, {"QString", "mediauri"}, {"bool", "autocreated"}, {"QString", "username"}, {"QString", "password"}, {"QVector<QString>", "parameters"}}},
      {"SignalReceiverRemoved", {{"uint64_t", "token"}}},
      {"SignalRecordingActiveJobChanged", {{"uint64_t", "token"}, {"boost::optional<uint64_t>", "activejob"}}},
      {"SignalRecordingAdded", {{"uint64_t", "nodetoken"}, {"uint64_t", "token"}, {"QString", "sourceid"}, {"QString", "name"}, {"QString", "location"}, {"QString", "description"}, {"QString", "address"}, {"QString", "content"}, {"uint64_t", "retentiontime"}, {"bool", "adaptivestreaming"}, {"bool", "relativelocation"}, {"double", "orientation"}, {"boost::optional<double>", "latitude"}, {"boost::optional<double>", "longitude"}, {"boost::optional<uint64_t>", "activejob"}, {"quarvex::RecordingType", "type"}}},
      {"SignalRecordingChanged", {{"uint64_t", "nodetoken"}, {"uint64_t", "token"}, {"QString", "sourceid"}, {"QString", "name"}, {"QString", "location"}, {"QString", "description"}, {"QString", "address"}, {"QString", "content"}, {"uint64_t", "retentiontime"}, {"bool", "adaptivestreaming"}, {"bool", "relativelocation"}, {"double", "orientation"}, {"boost::optional<double>", "latitude"}, {"boost::optional<double>", "longitude"}, {"boost::optional<uint64_t>", "activejob"}, {"quarvex::RecordingType", "type"}}},
      {"SignalRecordingJobLogMessage", {{"uint64_t", "recordingtoken"}, {"uint64_t", "token"}, {"uint64_t", "time"}, {"quarvex::Severity", "severity"}, {"QString", "message"}}},
      {"SignalRecordingJobAdded", {{"uint64_t", "recordingtoken"}, {"uint64_t", "token"}, {"QString", "name"}, {"bool", "enabled"}, {"uint64_t", "priority"}, {"quarvex::RecordingJobState", "state"}}},
      {"SignalRecordingJobChanged", {{"uint64_t", "recordingtoken"}, {"uint64_t", "token"}, {"QString", "name"}, {"bool", "enabled"}, {"uint64_t", "priority"}}},
      {"SignalRecordingJobRemoved", {{"uint64_t", "recordingtoken"}, {"uint64_t", "token"}}},
      {"SignalRecordingJobSourceAdded", {{"uint64_t", "recordingtoken"}, {"uint64_t", "recordingjobtoken"}, {"uint64_t", "token"}, {"uint64_t", "receivertoken"}}},
      {"SignalRecordingJobSourceRemoved", {{"uint64_t", "recordingtoken"}, {"uint64_t", "recordingjobtoken"}, {"uint64_t", "token"}}},
      {"SignalRecordingJobSourceTrackActiveParametersChanged", {{"uint64_t", "recording"}, {"uint64_t", "recordingjob"}, {"uint64_t", "recordingjobsource"}, {"uint64_t", "recordingjobsourcetrack"}, {"QVector<QString>", "activeparameters"}}},
      {"SignalRecordingJobSourceTrackAdded", {{"uint64_t", "recordingtoken"}, {"uint64_t", "recordingjobtoken"}, {"uint64_t", "recordingjobsourcetoken"}, {"uint64_t", "token"}, {"uint32_t", "recordingtrackid"}, {"QVector<QString>", "parameters"}, {"quarvex::RecordingJobState", "state"}, {"QString", "error"}, {"QVector<QString>", "activeparameters"}}},
      {"SignalRecordingJobSourceTrackLogMessage", {{"uint64_t", "recordingtoken"}, {"uint64_t", "recordingjobtoken"}, {"uint64_t", "recordingjobsourcetoken"}, {"uint64_t", "token"}, {"uint64_t", "time"}, {"quarvex::Severity", "severity"}, {"QString", "message"}}},
      {"SignalRecordingJobSourceTrackRemoved", {{"uint64_t", "recordingtoken"}, {"uint64_t", "recordingjobtoken"}, {"uint64_t", "recordingjobsourcetoken"}, {"uint64_t", "token"}}},
      {"SignalRecordingJobSourceTrackStateChanged", {{"uint64_t", "recording"}, {"uint64_t", "recordingjob"}, {"uint64_t", "recordingjobsource"}, {"uint64_t", "recordingjobsourcetrack"}, {"uint64_t", "time"}, {"quarvex::RecordingJobState", "state"}, {"QString", "error"}}},
      {"SignalRecordingRemoved", {{"uint64_t", "nodetoken"}, {"uint64_t", "token"}}},
      {"SignalRecordingLogMessage", {{"uint64_t", "token"}, {"uint64_t", "time"}, {"quarvex::Severity", "severity"}, {"QString", "message"}}},
      {"SignalRecordingStatistics", {{"uint64_t", "time"}, {"std::vector<quarvex::RECORDINGSTATISTICS>", "recordingsstatistics"}}},
      {"SignalRecordingTrackCodecAdded", {{"uint64_t", "recordingtoken"}, {"uint32_t", "recordingtrackid"}, {"uint64_t", "id"}, {"quarvex::Codec", "codec"}, {"QString", "parameters"}, {"uint64_t", "timestamp"}}},
      {"SignalRecordingTrackCodecRemoved", {{"uint64_t", "recordingtoken"}, {"uint32_t", "recordingtrackid"}, {"uint64_t", "id"}}},
      {"SignalRecordingTrackLogMessage", {{"uint64_t", "recordingtoken"}, {"uint32_t", "id"}, {"uint64_t", "time"}, {"quarvex::Severity", "severity"}, {"QString", "message"}}},
      {"SignalRTMPOutputAdded", {{"uint64_t", "token"}, {"QString", "name"}, {"uint64_t", "recordingtoken"}, {"QString", "rtmpuri"}, {"QString", "rtmpkey"}, {"quarvex::RTMPOutputState", "state"}, {"QString", "statemessage"}}},
      {"SignalRTMPOutputChanged", {{"uint64_t", "token"}, {"QString", "name"}, {"uint64_t", "recordingtoken"}, {"QString", "rtmpuri"}, {"QString", "rtmpkey"}, {"quarvex::RTMPOutputState", "state"}, {"QString", "statemessage"}}},
      {"SignalRTMPOutputRemoved", {{"uint64_t", "token"}}},
      {"SignalScheduleAdded", {{"uint64_t", "nodetoken"}, {"uint64_t", "scheduletoken"}, {"QString", "name"}, {"QVector<bool>", "schedule"}, {"bool", "state"}}},
      {"SignalScheduleChanged", {{"uint64_t", "nodetoken"}, {"uint64_t", "scheduletoken"}, {"QString", "name"}, {"QVector<bool>", "schedule"}, {"bool", "state"}}},
      {"SignalScheduleRemoved", {{"uint64_t", "token"}}},
      {"SignalScheduleStateChanged", {{"uint64_t", "nodetoken"}, {"uint64_t", "scheduletoken"}, {"bool", "state"}}},
      {"SignalServerLogMessage", {{"uint64_t", "time"}, {"quarvex::Severity", "severity"}, {"QString", "message"}}},
      {"SignalShellyDeviceAdded", {{"quarvex::SHELLY_DEVICE", "shellydevice"}}},
      {"SignalShellyDeviceChanged", {{"quarvex::SHELLY_DEVICE", "shellydevice"}}},
      {"SignalShellyDeviceInputStateChanged", {{"uint64_t", "shellydevicetoken"}, {"int", "id"}, {"bool", "state"}}},
      {"SignalShellyDeviceOutputStateChanged", {{"uint64_t", "shellydevicetoken"}, {"int", "id"}, {"bool", "state"}, {"boost::optional<double>", "temperature"}, {"boost::optional<bool>", "override"}}},
      {"SignalShellyDeviceRemoved", {{"uint64_t", "shellydevicetoken"}}},
      {"SignalShellyDeviceStateChanged", {{"uint64_t", "shellydevicetoken"}, {"bool", "state"}}},
      {"SignalSMTPServerAdded", {{"uint64_t", "nodetoken"}, {"uint64_t", "token"}, {"QString", "name"}, {"QString", "host"}, {"uint16_t", "port"}, {"QString", "username"}, {"QString", "password"}, {"QString", "senderemail"}, {"QString", "sendername"}}},
      {"SignalSMTPServerChanged", {{"uint64_t", "nodetoken"}, {"uint64_t", "token"}, {"QString", "name"}, {"QString", "host"}, {"uint16_t", "port"}, {"QString", "username"}, {"QString", "password"}, {"QString", "senderemail"}, {"QString", "sendername"}}},
      {"SignalSMTPServerRemoved", {{"uint64_t", "token"}}},
      {"SignalSystemTimeChanged", {}},
      {"SignalTelegramBotTokenChanged", {{"QString", "telegrambottoken"}}},
      {"SignalTrackAdded", {{"uint64_t", "nodetoken"}, {"uint64_t", "recordingtoken"}, {"uint32_t", "id"}, {"QString", "token"}, {"quarvex::TrackType", "tracktype"}, {"QString", "description"}, {"bool", "fixedfiles"}, {"bool", "digitalsigning"}, {"bool", "encrypt"}, {"uint32_t", "flushfrequency"}, {"bool", "recordonevent"}, {"uint32_t", "preeventtimerecordonevent"}, {"uint32_t", "posteventtimerecordonevent"}, {"std::vector<uint64_t>", "files"}, {"std::vector<quarvex::CODECINDEX>", "codecindices"}, {"std::vector<client::DATASNAPSHOT>", "totaltrackdata"}}},
      {"SignalTrackChanged", {{"uint64_t", "nodetoken"}, {"uint64_t", "recordingtoken"}, {"uint32_t", "id"}, {"QString", "token"}, {"quarvex::TrackType", "tracktype"}, {"QString", "description"}, {"bool", "fixedfiles"}, {"bool", "digitalsigning"}, {"bool", "encrypt"}, {"uint32_t", "flushfrequency"}, {"bool", "recordonevent"}, {"uint32_t", "preeventtimerecordonevent"}, {"uint32_t", "posteventtimerecordonevent"}, {"std::vector<uint64_t>", "files"}, {"std::vector<quarvex::CODECINDEX>", "codecindices"}, {"std::vector<client::DATASNAPSHOT>", "totaltrackdata"}}},
      {"SignalTrackDeleteData", {{"uint64_t", "recording"}, {"uint32_t", "trackid"}, {"boost::optional<uint64_t>", "start"}, {"boost::optional<uint64_t>", "end"}}},
      {"SignalTrackRemoved", {{"uint64_t", "nodetoken"}, {"uint64_t", "recordingtoken"}, {"uint32_t", "id"}}},
      {"SignalTrackSetData", {{"uint64_t", "recording"}, {"uint32_t", "trackid"}, {"std::vector<quarvex::INDEX>", "indices"}}},
      {"SignalUPNPEnabledChanged", {{"bool", "enabled"}}},
      {"SignalUserAdded", {{"uint64_t", "token"}, {"QString", "username"}, {"uint64_t", "group"}, {"QVector<int64_t>", "telegramids"}}},
      {"SignalUserChanged", {{"uint64_t", "token"}, {"uint64_t", "group"}, {"QVector<int64_t>", "telegramids"}}},
      {"SignalUserDeviceAdded", {{"uint64_t", "usertoken"}, {"QString", "platform"}, {"QString", "device"}, {"uint64_t", "lastseen"}}},
      {"SignalUserDeviceChanged", {{"uint64_t", "usertoken"}, {"QString", "platform"}, {"QString", "device"}, {"uint64_t", "lastseen"}}},
      {"SignalUserDeviceRemoved", {{"uint64_t", "usertoken"}, {"QString", "platform"}, {"QString", "device"}, {"uint64_t", "lastseen"}}},
      {"SignalSendUserMessage", {{"uint64_t", "time"}, {"QString", "message"}, {"QImage", "image"}, {"quarvex::EventActionInputType", "origineventtype"}, {"uint64_t", "recordingtoken"}}},
      {"SignalUserRemoved", {{"uint64_t", "token"}}},
  };
  return expected;
}

// The tests call the client callbacks directly and watch which signals come out. None of them runs
// the io_context, so no asynchronous handler gets to run through it. The members depend on each
// other in the order written: the connection is built from the context, and the reference below is
// bound to the connection.
class ConnectionSignalsTest : public ::testing::Test {
 protected:
  // Declared before the connection so that it is built first and destroyed last; the connection
  // receives it in its constructor.
  boost::asio::io_context io_;
  boost::shared_ptr<client::Connection> connection_ = boost::make_shared<client::Connection>(
      io_, boost::shared_ptr<std::recursive_mutex>(), sock::ProxyParams(), QStringLiteral("127.0.0.1"), 9854);
  // The same object seen as its base class. Callbacks go in through this reference and signals
  // come out of connection_, so both names must refer to one live object.
  quarvex::client::Client& client_ = *connection_;
};

// Walks the class's meta-object beside the expected list and compares name, parameter types,
// parameter names and return type of each signal. Extra, missing and reordered signals all fail,
// as do added properties and enumerations.
TEST_F(ConnectionSignalsTest, TheMetaObjectDeclaresExactlyTheSignalsInOrder) {
  const QMetaObject* meta = connection_->metaObject();
  EXPECT_STREQ(meta->className(), "client::Connection");
  std::vector<std::string> problems;
  // Counts positions in the expected list from 0, while i starts at the number of inherited
  // methods. With five inherited methods, i = 5 would belong to index 0.
  size_t index = 0;
  // Starting at methodOffset() leaves out the signals and slots inherited from the base classes. A
  // default argument on a signal would make moc add a second, shorter method, which would show up
  // here as an additional entry.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    // A slot or invokable method in the class would take up a place in this sequence. The test
    // stops there, because the entries after it would no longer line up.
    ASSERT_EQ(method.methodType(), QMetaMethod::Signal) << method.methodSignature().toStdString();
    // This bound has to be checked before the next statement reads the list. With more signals
    // than entries, the message names the first one that has no entry.
    ASSERT_LT(index, ExpectedSignals().size()) << "unexpected " << method.methodSignature().toStdString();
    const Signal& expected = ExpectedSignals()[index++];
    EXPECT_EQ(method.name().toStdString(), expected.name);
    const QList<QByteArray> types = method.parameterTypes();
    const QList<QByteArray> names = method.parameterNames();
    // Equal counts are a precondition for the loop below, which uses one index for both lists.
    // Stopping here prevents a read past the shorter one.
    ASSERT_EQ(static_cast<size_t>(types.size()), expected.parameters.size()) << expected.name;
    for (int p = 0; p < types.size(); ++p) {
      // The meta-object holds normalized type names, so the expected text goes through the same
      // normalization. "unsigned int" in the list becomes "uint" on both sides, for example.
      EXPECT_EQ(types[p], QMetaObject::normalizedType(expected.parameters[p].type)) << expected.name << " " << p;
      EXPECT_EQ(names[p].toStdString(), expected.parameters[p].name) << expected.name << " " << p;
    }
    EXPECT_EQ(method.returnType(), QMetaType::Void);
  }
  // The check inside the loop catches signals too many; this one catches signals too few, when
  // entries are left over at the end.
  EXPECT_EQ(index, ExpectedSignals().size());
  // The offset is the number of inherited properties, so equal numbers mean that the class adds
  // none. With one inherited property both sides are 1.
  EXPECT_EQ(meta->propertyCount(), meta->propertyOffset());
  // The same comparison for enumerations: equal numbers mean that the class registers none of its
  // own.
  EXPECT_EQ(meta->enumeratorCount(), meta->enumeratorOffset());
}

// Each part sends one callback and looks at one converted argument. The inputs are chosen so that
// a sorted list, a swapped argument, a lost sign or a shortened text would give a different
// result.
TEST_F(ConnectionSignalsTest, TextsAreDecodedFromUtf8AndVectorsKeepTheirOrder) {
  QSignalSpy log(connection_.get(), &client::Connection::SignalServerLogMessage);
  // The escapes are UTF-8 for U+00E9 and U+20AC. The text has 9 bytes but 6 characters, so reading
  // it byte by byte as Latin-1 would give 9 characters and fail the comparison.
  client_.ServerLogMessage(5, quarvex::Severity::Warning, "caf\xc3\xa9 \xe2\x82\xac");
  ASSERT_EQ(log.count(), 1);
  // The first index picks the emission and the second the argument, so this is the message of the
  // first emission. The accented letter and the currency sign are given as code points, so the
  // expected text does not depend on the encoding of the source.
  EXPECT_EQ(log[0][2].toString(), QString("caf") + QChar(0x00e9) + " " + QChar(0x20ac));

  QVector<QString> addresses;
  client::Scopes scopes;
  // Without a receiver object the function is called directly in the emitting thread. The slot has
  // therefore run by the time the callback returns, and the captured variables can be checked on
  // the next line without waiting.
  QObject::connect(connection_.get(), &client::Connection::SignalDiscoveryHello,
                   [&](const QVector<QString>& a, const client::Scopes& s) {
                     addresses = a;
                     scopes = s;
                   });
  // The addresses are given in descending order, so sorting them on the way would be noticed. The
  // scope is passed as a URI, and its last part "Front%20Door" has to come back from GetName()
  // with the escape decoded to a space.
  client_.DiscoveryHello({"10.0.0.2", "10.0.0.1"}, {"onvif://www.onvif.org/name/Front%20Door"});
  EXPECT_EQ(addresses, (QVector<QString>{"10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(scopes.GetName(), "Front Door");

  QVector<uint64_t> groups;
  QObject::connect(connection_.get(), &client::Connection::SignalBookmarkAdded,
                   [&](uint64_t, const QString&, const QVector<uint64_t>&, const QVector<uint64_t>& g,
                       const QVector<uint64_t>&, uint64_t, uint64_t, const QString&) { groups = g; });
  // The three token lists are all different, {1}, {9, 3, 7} and an empty one. The slot keeps only
  // the group tokens, so handing over the wrong list would fail, and so would sorting the tokens
  // to 3, 7, 9.
  client_.BookmarkAdded(1, "t", {1}, {9, 3, 7}, {}, 0, 0, "");
  EXPECT_EQ(groups, (QVector<uint64_t>{9, 3, 7}));

  QVector<int64_t> telegram;
  QObject::connect(connection_.get(), &client::Connection::SignalUserChanged,
                   [&](uint64_t, uint64_t, const QVector<int64_t>& ids) { telegram = ids; });
  // A negative id checks that the elements stay signed. As an unsigned 64-bit number, -4 would
  // become 18446744073709551612.
  client_.UserChanged(1, 2, {-4, 8});
  EXPECT_EQ(telegram, (QVector<int64_t>{-4, 8}));

  QVector<bool> flags;
  QObject::connect(connection_.get(), &client::Connection::SignalScheduleAdded,
                   [&](uint64_t, uint64_t, const QString&, const QVector<bool>& f, bool) { flags = f; });
  // Both values occur in the list, so a conversion that yields the same flag for every position
  // would fail.
  client_.ScheduleAdded(1, 2, "n", {true, false, true}, true);
  EXPECT_EQ(flags, (QVector<bool>{true, false, true}));

  std::string chip;
  QObject::connect(connection_.get(), &client::Connection::SignalIOInputLineStateChanged,
                   [&](const std::string& name, unsigned int, bool) { chip = name; });
  // The explicit length 6 keeps the zero byte and the "x" behind it; without it the string would
  // end after "gpio". The signal carries the chip name as std::string, so the bytes must arrive
  // unchanged and uncut.
  client_.IOInputLineStateChanged(std::string("gpio\0x", 6), 1, true);
  EXPECT_EQ(chip, std::string("gpio\0x", 6));
}

// A changed user may come without a name, with an empty one or with a real one. A receiver can
// tell "no name given" from "name is empty" only if the conversion keeps the optional wrapper
// instead of turning absence into an empty QString.
TEST_F(ConnectionSignalsTest, AnAbsentUserNameStaysAbsentAndAnEmptyOneEmpty) {
  // Collects the name from each of the three emissions in the order of the calls, so names[0]
  // belongs to the absent name and names[2] to "op".
  std::vector<boost::optional<QString>> names;
  QObject::connect(connection_.get(), &client::Connection::SignalONVIFUserChanged,
                   [&](uint64_t, const boost::optional<QString>& name, quarvex::ONVIFUserlevel) {
                     names.push_back(name);
                   });
  client_.ONVIFUserChanged(1, boost::none, quarvex::ONVIFUserlevel{1});
  // This wraps an empty string in a filled optional, which is different from boost::none in the
  // call above.
  client_.ONVIFUserChanged(1, std::string(), quarvex::ONVIFUserlevel{1});
  client_.ONVIFUserChanged(1, std::string("op"), quarvex::ONVIFUserlevel{1});
  // Guards the indexed reads below, which would be out of range if an emission were missing.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_FALSE(names[0]);
  // The optional has to be checked before it is dereferenced in the next line, since reading
  // through an empty one is not allowed. The assertion ends the test in that case.
  ASSERT_TRUE(names[1]);
  EXPECT_TRUE(names[1]->isEmpty());
  ASSERT_TRUE(names[2]);
  EXPECT_EQ(*names[2], "op");
}

// Two signals replace plain number pairs by named records. The first pair member has to become the
// first field and the second member the second field, and the records have to keep the order of
// the pairs.
TEST_F(ConnectionSignalsTest, OrderAndTotalPairsBecomeTheirRecordsInOrder) {
  std::vector<std::vector<client::GUIORDER>> orders;
  QObject::connect(connection_.get(), &client::Connection::SignalGuiOrderChanged,
                   [&](const std::vector<client::GUIORDER>& a, const std::vector<client::GUIORDER>& b,
                       const std::vector<client::GUIORDER>& c, const std::vector<client::GUIORDER>& d) {
                     orders = {a, b, c, d};
                   });
  // The four lists have 2, 0, 1 and 3 entries and no number occurs twice. Mixed-up lists, swapped
  // members or a changed order therefore each give a result that differs from the expected one.
  client_.GuiOrderChanged({{1, 2}, {3, 4}}, {}, {{5, 6}}, {{7, 8}, {9, 10}, {11, 12}});
  // The slot sets all four lists in one assignment, so a size of 4 shows that the signal was
  // emitted and makes the indexes below valid.
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[0], (std::vector<client::GUIORDER>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(orders[1].empty());
  EXPECT_EQ(orders[2], (std::vector<client::GUIORDER>{{5, 6}}));
  EXPECT_EQ(orders[3], (std::vector<client::GUIORDER>{{7, 8}, {9, 10}, {11, 12}}));

  std::vector<client::DATASNAPSHOT> totals;
  // A slot may leave out arguments only at the end of the list. The one needed here is the
  // sixteenth and last, so the fifteen before it have to be spelled out although they are unused.
  QObject::connect(connection_.get(), &client::Connection::SignalTrackChanged,
                   [&](uint64_t, uint64_t, uint32_t, const QString&, quarvex::TrackType, const QString&, bool, bool,
                       bool, uint32_t, bool, uint32_t, uint32_t, const std::vector<uint64_t>&,
                       const std::vector<quarvex::CODECINDEX>&,
                       const std::vector<client::DATASNAPSHOT>& t) { totals = t; });
  // Only the last argument matters; the others are fillers. The pairs {20, 21} and {22, 23} use
  // four different numbers, so exchanged members or entries would show up.
  client_.TrackChanged(1, 2, 3, "t", quarvex::TrackType{}, "", false, false, false, 0, false, 0, 0, {}, {},
                       {{20, 21}, {22, 23}});
  EXPECT_EQ(totals, (std::vector<client::DATASNAPSHOT>{{20, 21}, {22, 23}}));
}

// The callback receives the picture as raw bytes and the signal carries a QImage. Bytes that
// cannot be decoded must not suppress the message: the signal is still emitted, with a null image
// in its place.
TEST_F(ConnectionSignalsTest, UserMessageImagesDecodeAsJpegAndBrokenOnesAreNull) {
  std::vector<QImage> images;
  QObject::connect(connection_.get(), &client::Connection::SignalSendUserMessage,
                   [&](uint64_t, const QString&, const QImage& image, quarvex::EventActionInputType, uint64_t) {
                     images.push_back(image);
                   });
  const QByteArray jpeg = quarvex::qtclient_test::EncodeJpeg(4, 3, Qt::red);
  // Without this check a failed encoding would leave an empty array, and taking its first 20 bytes
  // below would read past the end.
  ASSERT_FALSE(jpeg.isEmpty());
  // Copies the bytes from Qt's signed or unsigned char into the uint8_t vector that the callback
  // takes.
  const std::vector<uint8_t> good(jpeg.begin(), jpeg.end());
  // Keeps the true beginning of a JPEG but drops the rest, so the data looks right at first and
  // then ends before a picture can be decoded.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
  client_.SendUserMessage(1, "m", good, quarvex::EventActionInputType{}, 2);
  client_.SendUserMessage(1, "m", cut, quarvex::EventActionInputType{}, 2);
  // The opening bytes of a PNG signature with nothing behind them: neither a JPEG nor a complete
  // picture of another format.
  client_.SendUserMessage(1, "m", {0x89, 'P', 'N', 'G'}, quarvex::EventActionInputType{}, 2);
  client_.SendUserMessage(1, "m", {}, quarvex::EventActionInputType{}, 2);
  // Four calls must give four emissions, including those with broken or missing pictures. The
  // indexes below rely on this count.
  ASSERT_EQ(images.size(), 4u);
  // Width and height are compared, not the pixels, because JPEG is lossy and the decoded red may
  // differ slightly from the one encoded.
  EXPECT_EQ(images[0].size(), QSize(4, 3));
  EXPECT_TRUE(images[1].isNull());
  EXPECT_TRUE(images[2].isNull());
  EXPECT_TRUE(images[3].isNull());
}

// Some client callbacks have no counterpart among the signals. To show that they stay quiet, the
// test watches every signal the class declares and not just those with similar names.
TEST_F(ConnectionSignalsTest, SilentCallbacksEmitNothing) {
  // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers to
  // the spies.
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  const QMetaObject* meta = connection_->metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    // The spies are created from the meta-object, so a signal added to the class later is watched
    // without a change to this loop.
    spies.push_back(std::make_unique<QSignalSpy>(connection_.get(), meta->method(i)));
    // A spy that failed to attach would also report a count of 0, and the check below would then
    // pass without having tested anything.
    ASSERT_TRUE(spies.back()->isValid()) << meta->method(i).methodSignature().toStdString();
  }
  client_.FileStatistics(quarvex::FILESSTATISTICS{});
  // The numbers in these calls are arbitrary. What counts is that each callback is called once
  // while the spies are attached.
  client_.ObjectTrackAdded(1, 2, 3, 4, 5, quarvex::ObjectClass{}, 0, 0, 0, 0, 0);
  client_.ObjectTrackUpdated(1, 2, 3, 4, 5, quarvex::ObjectClass{}, 0, 0, 0, 0, 0);
  client_.ObjectTrackRemoved(1, 2, 3, 4, 5, 6, quarvex::ObjectClass{});
  client_.TextNotification("global");
  client_.StatusNotification(true, 1, 2);
  // The counts are read once after the last of the six calls. A failure names the signal that was
  // emitted, not the callback that caused it.
  for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();

  // A removed schedule or SMTP server emits only its token.
  QSignalSpy schedules(connection_.get(), &client::Connection::SignalScheduleRemoved);
  // The two arguments differ, so the expected 42 shows that the second one becomes the signal's
  // token. The spies above also record this emission, but their counts have already been checked.
  client_.ScheduleRemoved(0, 42);
  ASSERT_EQ(schedules.count(), 1);
  // A spy stores arguments as QVariant, so the token has to be taken out with its own type before
  // it is compared.
  EXPECT_EQ(schedules[0][0].value<uint64_t>(), 42u);
}

// A receiver that lives in its own thread.
class Receiver : public QObject {};

// A queued connection stores the arguments in an event and runs the slot later in the receiver's
// thread. This requires Qt to know how to copy each parameter type; for an unknown type it prints
// a warning and drops the call, and the matching wait below would run into its time limit. The
// four signals chosen cover an enumeration, texts, Scopes and vectors of records.
TEST_F(ConnectionSignalsTest, SignalsReachASlotInAnotherThreadThroughAQueuedConnection) {
  // Event loops need the application object; another test of this program may have made one.
  static int argc = 1;
  // QApplication keeps references to argc and argv for its whole life. It outlasts this function,
  // so these variables have to be static.
  static char name[] = "connection_signals_test";
  static char* argv[] = {name, nullptr};
  // A process may have only one application object, so an existing one is reused. A new one is
  // left in place for tests that run later in the same process.
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
  QThread thread;
  Receiver receiver;
  // From here on, queued slots that use this object as their receiver run in the event loop of the
  // new thread. The object has no parent, which Qt requires for moving it.
  receiver.moveToThread(&thread);
  thread.start();
  // Each promise carries one result from the slot's thread to the test's thread. A promise can be
  // fulfilled only once, so each of the four signals may be emitted only once in this test. The
  // slots hold references to the promises, which must therefore stay alive until the thread has
  // ended.
  std::promise<std::pair<QString, Qt::HANDLE>> log;
  std::promise<std::vector<client::GUIORDER>> orders;
  std::promise<QString> hardware;
  std::promise<size_t> disks;
  QObject::connect(
      connection_.get(), &client::Connection::SignalServerLogMessage, &receiver,
      [&](uint64_t, quarvex::Severity, const QString& message) {
        // The thread id is taken inside the slot, so it tells where the slot ran and not where the
        // signal was emitted.
        log.set_value({message, QThread::currentThreadId()});
      },
      Qt::QueuedConnection);
  QObject::connect(
      connection_.get(), &client::Connection::SignalGuiOrderChanged, &receiver,
      [&](const std::vector<client::GUIORDER>& a, const std::vector<client::GUIORDER>&,
          const std::vector<client::GUIORDER>&, const std::vector<client::GUIORDER>&) { orders.set_value(a); },
      Qt::QueuedConnection);
  // Scopes is a class of the client library, so this connection checks that a custom type can be
  // copied into the queue and still answer GetHardware() in the other thread.
  QObject::connect(
      connection_.get(), &client::Connection::SignalDiscoveryHello, &receiver,
      [&](const QVector<QString>&, const client::Scopes& scopes) { hardware.set_value(scopes.GetHardware()); },
      Qt::QueuedConnection);
  QObject::connect(
      connection_.get(), &client::Connection::SignalHardwareStats, &receiver,
      [&](uint64_t, const std::vector<quarvex::DISKSTAT>& d, double, uint64_t, uint64_t,
          const std::vector<quarvex::GPUSTAT>&) { disks.set_value(d.size()); },
      Qt::QueuedConnection);
  {
    // The arguments are gone before the slots run: the queue holds copies.
    std::string text = "queued";
    // Returns once the event is queued, without waiting for the slot.
    client_.ServerLogMessage(1, quarvex::Severity::Info, text);
    // Overwrites the text right after the emission. If the event referred to the original string,
    // the slot could see a row of "x" instead of "queued".
    text.assign(100, 'x');
    client_.GuiOrderChanged({{1, 2}}, {}, {}, {});
    client_.DiscoveryHello({}, {"onvif://www.onvif.org/hardware/X1"});
    // The vector holds two default records, so the slot has to report a size of 2. The empty GPU
    // list has to be queued as well, since the event contains every argument of the signal.
    client_.HardwareStats(1, std::vector<quarvex::DISKSTAT>(2), 0.5, 1, 1, {});
  }
  auto log_future = log.get_future();
  // Waiting with a limit comes before get(), which would block forever if the slot did not run.
  // After ten seconds without a result the test fails here.
  ASSERT_EQ(log_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto [message, thread_id] = log_future.get();
  EXPECT_EQ(message, "queued");
  // The slot must have run in a thread other than the one executing this test, which also emitted
  // the signal.
  EXPECT_NE(thread_id, QThread::currentThreadId());
  // The four events go to the same receiver and are handled in the order they were posted. Once
  // the log message has arrived, the remaining results should follow without much delay.
  auto orders_future = orders.get_future();
  ASSERT_EQ(orders_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(orders_future.get(), (std::vector<client::GUIORDER>{{1, 2}}));
  auto hardware_future = hardware.get_future();
  ASSERT_EQ(hardware_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(hardware_future.get(), "X1");
  auto disks_future = disks.get_future();
  ASSERT_EQ(disks_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(disks_future.get(), 2u);
  // quit() only asks the event loop to end.
  thread.quit();
  // wait() blocks until the thread has really finished. The receiver, the promises and the QThread
  // object are destroyed right after this, and destroying a QThread that is still running ends the
  // program.
  thread.wait();
}

}  // namespace
