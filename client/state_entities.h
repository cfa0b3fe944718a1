/*
 * Links the FlatBuffers tables of a state reply to the client's records through free functions, so
 * that the reply decoder can fill its record field by field. The decoder passes one budget by
 * reference through the calls that charge it, which makes the limit apply to the reply as a whole
 * and not to one list. Functions that take a reference need a table that is there, while those
 * that take a pointer leave the null case to the converter. Results come back by value, and only
 * the node list is paired with an error that the caller has to test before using it.
 */
#pragma once
// Conversion of the nested tables of the server-state replies into their records: layouts,
// maps, mount points, plug-ins, disk states, event actions, MQTT and LDAP settings, media
// sources and profiles, displays, bookmarks, nodes, clips, I/O chips, Shelly devices, RTMP
// outputs, network interfaces, schedules, SMTP servers and the four lists of small entries.
// An absent list gives an empty one; only the nodes can fail (their recordings' converter).
// Every copy is charged to `budget`, which throws DecodeBudgetExceeded when exhausted.

#include <vector>

#include <boost/optional.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/decode_budget.h"
#include "client/list_converters.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"

namespace quarvex {
// Declarations are enough here because the signatures below use these types only by reference, by
// pointer or as the argument of TableList. Code that calls their accessors needs the generated
// schema header as well, as state_responses.cpp includes it.
struct Bookmark;
struct Chip;
struct Clip;
struct DiskState;
struct Display;
struct EventAction;
struct EventActionInput;
struct EventActionOutput;
struct DisplayLayout;
struct H264Configuration;
struct MJPGConfiguration;
struct H264Options;
struct LatLong;
struct LDAPDetails;
struct Layout;
struct Map;
struct MediaProfile;
struct MediaVideoSource;
struct MountPoint;
struct MQTTDetails;
struct NetworkInterface;
struct Node;
struct Plugin;
struct Range;
struct RTMPOutput;
struct Schedule;
struct ShellyDevice;
struct SMTPServer;
struct SubscribeResponseEntry100;
struct SubscribeResponseEntry102;
struct SubscribeResponseEntry130;
struct SubscribeResponseEntry140;
}  // namespace quarvex

namespace quarvex::client {

// The port of a settings record whose table is absent from the reply.
inline constexpr uint16_t kDefaultMqttPort = 1883;
// 389 is the standard port of plain LDAP, as 1883 is of plain MQTT. Neither is the usual port for
// a TLS connection, which is 636 for LDAPS and 8883 for MQTT.
inline constexpr uint16_t kDefaultLdapPort = 389;

// The element-to-record leaves, shared with the events that carry the same tables.
quarvex::EVENTACTIONINPUT ConvertEventActionInput(const quarvex::EventActionInput& input, DecodeBudget& budget);
quarvex::EVENTACTIONOUTPUT ConvertEventActionOutput(const quarvex::EventActionOutput& output, DecodeBudget& budget);
// The optional result lets a record tell a missing configuration from one whose numbers are all
// zero. There is no budget parameter, so nothing done here counts towards the limit of the reply.
boost::optional<quarvex::H264CONFIGURATION> ConvertH264Configuration(const quarvex::H264Configuration* configuration);
boost::optional<quarvex::MJPGCONFIGURATION> ConvertMjpgConfiguration(const quarvex::MJPGConfiguration* configuration);
quarvex::DISPLAYLAYOUT ConvertDisplayLayout(const quarvex::DisplayLayout& layout, DecodeBudget& budget);
quarvex::IOCHIP ConvertChip(const quarvex::Chip& chip, DecodeBudget& budget);
quarvex::SHELLY_DEVICE ConvertShellyDevice(const quarvex::ShellyDevice& device, DecodeBudget& budget);

// DecodeHead passes the layouts, maps and mount points straight from the root without a null test,
// for both replies, so these converters must go on accepting null.
std::vector<quarvex::LAYOUT> ConvertLayouts(const TableList<quarvex::Layout>* layouts, DecodeBudget& budget);
quarvex::LAYOUT ConvertLayout(const quarvex::Layout& layout, DecodeBudget& budget);
std::vector<quarvex::MAP> ConvertMaps(const TableList<quarvex::Map>* maps, DecodeBudget& budget);
std::vector<quarvex::MOUNTPOINT> ConvertMountPoints(const TableList<quarvex::MountPoint>* mountpoints,
                                                    DecodeBudget& budget);
// LatLong is a struct stored inside the root table, and its pointer is null when the field was
// left out. The optional keeps that apart from a real position at latitude 0, longitude 0.
boost::optional<quarvex::LATLONG> ConvertLatLong(const quarvex::LatLong* latlong);
std::vector<quarvex::PLUGIN> ConvertPlugins(const TableList<quarvex::Plugin>* plugins, DecodeBudget& budget);
std::vector<quarvex::DISKSTATE> ConvertDiskStates(const TableList<quarvex::DiskState>* diskstates,
                                                  DecodeBudget& budget);
std::vector<quarvex::EVENTACTION> ConvertEventActions(const TableList<quarvex::EventAction>* eventactions,
                                                      DecodeBudget& budget);
// The result is a plain record, not an optional, so a null table still has to yield one, and its
// port is then kDefaultMqttPort.
quarvex::MQTT_DETAILS ConvertMqtt(const quarvex::MQTTDetails* mqtt, DecodeBudget& budget);
std::vector<quarvex::MEDIAVIDEOSOURCE> ConvertMediaVideoSources(const TableList<quarvex::MediaVideoSource>* sources,
                                                                DecodeBudget& budget);
boost::optional<quarvex::MEDIACODECOPTIONS> ConvertMediaCodecOptions(const quarvex::H264Options* options,
                                                                     DecodeBudget& budget);
boost::optional<quarvex::MEDIARANGE> ConvertMediaRange(const quarvex::Range* range);
std::vector<quarvex::MEDIAPROFILE> ConvertMediaProfiles(const TableList<quarvex::MediaProfile>* profiles,
                                                        DecodeBudget& budget);
std::vector<quarvex::DISPLAY> ConvertDisplays(const TableList<quarvex::Display>* displays, DecodeBudget& budget);
// The number in the name is the voffset of the list in the Subscribe reply, as it is for 102, 130
// and 140 below. This list is read through the accessor cudadevices().
std::vector<quarvex::VALUESANDTEXTS> ConvertEntries100(const TableList<quarvex::SubscribeResponseEntry100>* entries,
                                                       DecodeBudget& budget);
std::vector<quarvex::BYTEANDVALUES> ConvertEntries102(const TableList<quarvex::SubscribeResponseEntry102>* entries,
                                                      DecodeBudget& budget);
std::vector<quarvex::BOOKMARK> ConvertBookmarks(const TableList<quarvex::Bookmark>* bookmarks, DecodeBudget& budget);
quarvex::LDAP_DETAILS ConvertLdap(const quarvex::LDAPDetails* ldap, DecodeBudget& budget);
// The first member is an error whose code is 0 on success, and the second is the list.
// DecodeSubscribeTail tests the code first and moves the list out only when it is 0.
Converted<quarvex::NODE> ConvertNodes(const TableList<quarvex::Node>* nodes, DecodeBudget& budget);
std::vector<quarvex::CLIP> ConvertClips(const TableList<quarvex::Clip>* clips, DecodeBudget& budget);
std::vector<quarvex::TEXTANDFLOATS> ConvertEntries130(const TableList<quarvex::SubscribeResponseEntry130>* entries,
                                                      DecodeBudget& budget);
std::vector<quarvex::IOCHIP> ConvertChips(const TableList<quarvex::Chip>* chips, DecodeBudget& budget);
std::vector<quarvex::BYTEANDTEXT> ConvertEntries140(const TableList<quarvex::SubscribeResponseEntry140>* entries,
                                                    DecodeBudget& budget);
std::vector<quarvex::SHELLY_DEVICE> ConvertShellyDevices(const TableList<quarvex::ShellyDevice>* devices,
                                                         DecodeBudget& budget);
std::vector<quarvex::RTMPOUTPUT> ConvertRtmpOutputs(const TableList<quarvex::RTMPOutput>* outputs,
                                                    DecodeBudget& budget);
std::vector<quarvex::NETWORKINTERFACE> ConvertNetworkInterfaces(
    const TableList<quarvex::NetworkInterface>* interfaces, DecodeBudget& budget);
std::vector<quarvex::SCHEDULE> ConvertSchedules(const TableList<quarvex::Schedule>* schedules, DecodeBudget& budget);
std::vector<quarvex::SMTPSERVER> ConvertSmtpServers(const TableList<quarvex::SMTPServer>* servers,
                                                    DecodeBudget& budget);

}  // namespace quarvex::client
