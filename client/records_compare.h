#pragma once
// Equality of the records that a program keeping copies of the server's entities compares,
// to tell whether an event or a reply changed anything. Several leave members out on
// purpose (noted beside each); doubles and floats compare by IEEE equality, so a NaN equals
// nothing, and an empty optional differs from a present one whatever it holds. A track's
// `totaltrackdata` pairs compare with std::pair's own operator.

#include "client/error.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"

namespace quarvex::client {

bool operator==(const Error& a, const Error& b);

}  // namespace quarvex::client

namespace quarvex {

bool operator==(const ADDRECORDINGJOBSOURCE& a, const ADDRECORDINGJOBSOURCE& b);
bool operator==(const CHANGERECORDINGJOBSOURCE& a, const CHANGERECORDINGJOBSOURCE& b);
bool operator==(const CODECINDEX& a, const CODECINDEX& b);
bool operator==(const DISPLAYLAYOUT& a, const DISPLAYLAYOUT& b);
bool operator==(const DISPLAYLAYOUTPANE& a, const DISPLAYLAYOUTPANE& b);  // not state, statemessage
bool operator==(const FILE& a, const FILE& b);
bool operator==(const GROUP& a, const GROUP& b);
bool operator==(const H264CONFIGURATION& a, const H264CONFIGURATION& b);
bool operator==(const LATLONG& a, const LATLONG& b);
bool operator==(const LDAP_DETAILS& a, const LDAP_DETAILS& b);
bool operator==(const MAP& a, const MAP& b);
bool operator==(const MJPGCONFIGURATION& a, const MJPGCONFIGURATION& b);
bool operator==(const MOUNTPOINT& a, const MOUNTPOINT& b);
bool operator==(const NETWORKINTERFACEADDRESS& a, const NETWORKINTERFACEADDRESS& b);
bool operator==(const ONVIFUSER& a, const ONVIFUSER& b);
bool operator==(const RECEIVER& a, const RECEIVER& b);  // not parameters
// Jobs by their own operator (not their names), tracks by theirs (not their index lists).
bool operator==(const RECORDING& a, const RECORDING& b);
bool operator==(const RECORDINGJOB& a, const RECORDINGJOB& b);  // not name
bool operator==(const RECORDINGJOBSOURCE& a, const RECORDINGJOBSOURCE& b);
bool operator==(const RECORDINGJOBSOURCETRACK& a, const RECORDINGJOBSOURCETRACK& b);
bool operator==(const RECORDINGSTATISTICS& a, const RECORDINGSTATISTICS& b);
bool operator==(const RECORDINGTRACK& a, const RECORDINGTRACK& b);  // not indices
bool operator==(const USER& a, const USER& b);
bool operator==(const BYTEANDVALUES& a, const BYTEANDVALUES& b);

bool operator!=(const CODECINDEX& a, const CODECINDEX& b);
bool operator!=(const LATLONG& a, const LATLONG& b);
bool operator!=(const LDAP_DETAILS& a, const LDAP_DETAILS& b);
bool operator!=(const RECORDING& a, const RECORDING& b);
bool operator!=(const RECORDINGJOB& a, const RECORDINGJOB& b);
bool operator!=(const RECORDINGJOBSOURCETRACK& a, const RECORDINGJOBSOURCETRACK& b);
bool operator!=(const RECORDINGTRACK& a, const RECORDINGTRACK& b);

// Recordings by token, unsigned and ascending.
bool operator<(const RECORDING& a, const RECORDING& b);

}  // namespace quarvex
