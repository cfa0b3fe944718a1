/*
 * Makes the signals' parameter types known to Qt's meta-type system under fixed text names. A
 * queued connection stores copies of its arguments until the receiver's event loop runs, and it
 * finds out how to copy them by looking up the type name written in the signal.
 * RegisterSignalTypes is the way in and runs the list a single time per process. It has to be
 * called before the first queued connection that uses one of these types is made.
 */
#include "qtclient/signal_types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <boost/optional/optional.hpp>

#include "client/enumerations.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"
#include "qtclient/scopes.h"

namespace client {

namespace {

// Every parameter type of the signals that Qt does not know by that name.
void RegisterOnce() {
  // Each string has to agree with the spelling in the signal declaration. Without a matching entry
  // Qt reports that it cannot queue arguments of that type, and the slot is not called; the
  // compiler notices nothing. A new parameter type therefore needs its own line here.
  qRegisterMetaType<QVector<QString>>("QVector<QString>");
  qRegisterMetaType<QVector<bool>>("QVector<bool>");
  qRegisterMetaType<QVector<int64_t>>("QVector<int64_t>");
  qRegisterMetaType<QVector<quarvex::IOCHIP>>("QVector<quarvex::IOCHIP>");
  qRegisterMetaType<QVector<uint16_t>>("QVector<uint16_t>");
  qRegisterMetaType<QVector<uint64_t>>("QVector<uint64_t>");
  // An optional is a type of its own to Qt: registering QString or bool does not cover the
  // optional that wraps it.
  qRegisterMetaType<boost::optional<QString>>("boost::optional<QString>");
  qRegisterMetaType<boost::optional<bool>>("boost::optional<bool>");
  qRegisterMetaType<boost::optional<double>>("boost::optional<double>");
  qRegisterMetaType<boost::optional<quarvex::H264CONFIGURATION>>("boost::optional<quarvex::H264CONFIGURATION>");
  qRegisterMetaType<boost::optional<quarvex::LATLONG>>("boost::optional<quarvex::LATLONG>");
  qRegisterMetaType<boost::optional<quarvex::MJPGCONFIGURATION>>("boost::optional<quarvex::MJPGCONFIGURATION>");
  qRegisterMetaType<boost::optional<uint64_t>>("boost::optional<uint64_t>");
  // The namespace is written out although this code is inside it, because the string is compared
  // as text and no C++ name lookup applies to it.
  qRegisterMetaType<client::Scopes>("client::Scopes");
  qRegisterMetaType<quarvex::APIState>("quarvex::APIState");
  qRegisterMetaType<quarvex::Codec>("quarvex::Codec");
  qRegisterMetaType<quarvex::DisplayConnectionState>("quarvex::DisplayConnectionState");
  qRegisterMetaType<quarvex::DisplayLayoutPaneState>("quarvex::DisplayLayoutPaneState");
  qRegisterMetaType<quarvex::EventActionInputType>("quarvex::EventActionInputType");
  qRegisterMetaType<quarvex::FileMonitorState>("quarvex::FileMonitorState");
  qRegisterMetaType<quarvex::FileState>("quarvex::FileState");
  qRegisterMetaType<quarvex::GPSDeviceState>("quarvex::GPSDeviceState");
  qRegisterMetaType<quarvex::IOState>("quarvex::IOState");
  qRegisterMetaType<quarvex::LAYOUT>("quarvex::LAYOUT");
  qRegisterMetaType<quarvex::LDAP_DETAILS>("quarvex::LDAP_DETAILS");
  qRegisterMetaType<quarvex::MQTTState>("quarvex::MQTTState");
  qRegisterMetaType<quarvex::NETWORKINTERFACE>("quarvex::NETWORKINTERFACE");
  qRegisterMetaType<quarvex::NodeState>("quarvex::NodeState");
  qRegisterMetaType<quarvex::ONVIFUserlevel>("quarvex::ONVIFUserlevel");
  qRegisterMetaType<quarvex::ObjectClass>("quarvex::ObjectClass");
  qRegisterMetaType<quarvex::PluginState>("quarvex::PluginState");
  qRegisterMetaType<quarvex::RTMPOutputState>("quarvex::RTMPOutputState");
  qRegisterMetaType<quarvex::ReceiverMode>("quarvex::ReceiverMode");
  qRegisterMetaType<quarvex::ReceiverState>("quarvex::ReceiverState");
  qRegisterMetaType<quarvex::RecordingJobState>("quarvex::RecordingJobState");
  qRegisterMetaType<quarvex::RecordingType>("quarvex::RecordingType");
  qRegisterMetaType<quarvex::SHELLY_DEVICE>("quarvex::SHELLY_DEVICE");
  qRegisterMetaType<quarvex::Severity>("quarvex::Severity");
  qRegisterMetaType<quarvex::SmartStatus>("quarvex::SmartStatus");
  qRegisterMetaType<quarvex::TrackType>("quarvex::TrackType");
  qRegisterMetaType<std::string>("std::string");
  qRegisterMetaType<std::vector<client::DATASNAPSHOT>>("std::vector<client::DATASNAPSHOT>");
  qRegisterMetaType<std::vector<client::GUIORDER>>("std::vector<client::GUIORDER>");
  qRegisterMetaType<std::vector<quarvex::CODECINDEX>>("std::vector<quarvex::CODECINDEX>");
  qRegisterMetaType<std::vector<quarvex::DISKSTAT>>("std::vector<quarvex::DISKSTAT>");
  qRegisterMetaType<std::vector<quarvex::DISPLAYLAYOUT>>("std::vector<quarvex::DISPLAYLAYOUT>");
  qRegisterMetaType<std::vector<quarvex::EVENTACTIONINPUT>>("std::vector<quarvex::EVENTACTIONINPUT>");
  qRegisterMetaType<std::vector<quarvex::EVENTACTIONOUTPUT>>("std::vector<quarvex::EVENTACTIONOUTPUT>");
  qRegisterMetaType<std::vector<quarvex::GPUSTAT>>("std::vector<quarvex::GPUSTAT>");
  qRegisterMetaType<std::vector<quarvex::INDEX>>("std::vector<quarvex::INDEX>");
  qRegisterMetaType<std::vector<quarvex::RECORDINGSTATISTICS>>("std::vector<quarvex::RECORDINGSTATISTICS>");
  // This is separate from the QVector<uint64_t> entry above: the container is part of the type,
  // and signals may use either one.
  qRegisterMetaType<std::vector<uint64_t>>("std::vector<uint64_t>");
  // Qt knows the built-in types behind these aliases by their own names, such as ushort and uint.
  // Registering the alias adds the second name, so that a signal spelled with uint16_t is found
  // too.
  qRegisterMetaType<uint16_t>("uint16_t");
  qRegisterMetaType<uint32_t>("uint32_t");
  qRegisterMetaType<uint64_t>("uint64_t");
}

}  // namespace

void RegisterSignalTypes() {
  static std::once_flag once;
  // Callers that arrive while the first one is still registering wait here until it is done, so
  // every return from this function means that the whole list is in place.
  std::call_once(once, RegisterOnce);
}

}  // namespace client
