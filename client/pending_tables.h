#pragma once
// The client's pending-request tables: one per request kind, each named after its request in
// lower case followed by `requests_`, declared in this order. Disconnect cancels them in this
// order and the destructor destroys them in the reverse one. A table's response record and
// time-out come from the request-kind list (response_kinds.h); this list only orders them,
// and the client checks that the two lists name the same 132 kinds. The list comes in four
// quarters, so that the tables' typed operations compile in four units (pending_tables_*.cpp).

#include <cstdint>

#include "client/response_kinds.h"

// clang-format off
#define QUARVEX_PENDING_TABLES_1(X) \
  X(addbookmark) X(adddisplay) X(addeventaction) X(addfile) X(addgroup) X(addlayout) X(addmap) \
  X(addmediaprofile) X(addnode) X(addonvifuser) X(addplugin) X(addreceiver) X(addrecording) X(addrecordingjob) \
  X(addrtmpoutput) X(addschedule) X(addsmtpserver) X(addtrack) X(addtrack2) X(adduser) X(authenticatedisplay) \
  X(authenticatenode) X(authenticate) X(changebookmark) X(changeeventaction) X(changegroup) X(changelayout) \
  X(changelayoutname) X(changemap) X(changeonvifuser) X(changeplugin) X(changereceiver) X(changerecording)
#define QUARVEX_PENDING_TABLES_2(X) \
  X(changerecordingjob) X(changertmpoutput) X(changeschedule) X(changesmtpserver) X(changetrack) \
  X(changetrack2) X(changeuser) X(controlstream) X(controlstream2) X(controlstream3) X(controlstream4) \
  X(createfindmotion) X(createfindobject) X(createstream) X(destroyfindmotion) X(destroyfindobject) \
  X(destroystream) X(discoverybroadcast) X(enumserialports) X(getauthenticationnonce) X(getchildfolders) \
  X(getdeviceidentifier) X(getfiles) X(getlocations) X(getobjecttrackstatistics) X(getreceivers) \
  X(getrecordings) X(getrootfolders) X(getsnapshot) X(getstate) X(gettime) X(keepalive) X(mountfile)
#define QUARVEX_PENDING_TABLES_3(X) \
  X(reboot) X(removebookmark) X(removeclip) X(removedisplay) X(removeeventaction) X(removefile) X(removegroup) \
  X(removelayout) X(removemap) X(removemediaprofile) X(removenode) X(removeonvifuser) X(removeplugin) \
  X(removereceiver) X(removerecordingjob) X(removerecordingjobsource) X(removerecording) X(removertmpoutput) \
  X(removeschedule) X(removeshellydevice) X(removesmtpserver) X(removetrack) X(removetracks) X(removeuser) \
  X(renameshellydevice) X(setapi) X(setcloudreporting) X(setdisplay) X(setdisplaypane) X(setdvlaapikey) \
  X(setgpsdevice) X(setguiorder) X(sethttpports)
#define QUARVEX_PENDING_TABLES_4(X) \
  X(setio) X(setldap) X(setlocation) X(setlocationretentiontime) X(setmediaprofile) X(setmqtt) X(setname) \
  X(setopenstreetmapbaseuris) X(settelegrambottoken) X(setupnpenabled) X(shellydeviceoutputdisableoverride) \
  X(shellydeviceoutputoverride) X(subscribe) X(subscribediscovery) X(subscribefilestatistics) \
  X(subscribehardwarestats) X(subscribeobjects) X(subscribepluginlog) X(subscriberecordingjoblog) \
  X(subscriberecordingjobsourcetracklog) X(subscriberecordinglog) X(subscriberecordingtracklog) \
  X(subscribeuserdevices) X(unmountfile) X(unsubscribediscovery) X(unsubscribefilestatistics) \
  X(unsubscribehardwarestats) X(unsubscribepluginlog) X(unsubscriberecordingjoblog) \
  X(unsubscriberecordingjobsourcetracklog) X(unsubscriberecordinglog) X(unsubscriberecordingtracklog) \
  X(unsubscribeuserdevices)
#define QUARVEX_PENDING_TABLES(X) \
  QUARVEX_PENDING_TABLES_1(X) QUARVEX_PENDING_TABLES_2(X) QUARVEX_PENDING_TABLES_3(X) QUARVEX_PENDING_TABLES_4(X)
// clang-format on

namespace quarvex::client::kinds {

// Per request kind: its response record, message number and time-out, from the one list.
#define QUARVEX_REQUEST_KIND_TRAITS(number, Request, request, RECORD, shape, reply, timeout) \
  struct request {                                                                         \
    using Response = ::quarvex::client::RECORD;                                            \
    static constexpr uint16_t message = number;                                            \
    static constexpr int32_t timeout_seconds = timeout;                                    \
  };
QUARVEX_REQUEST_KINDS(QUARVEX_REQUEST_KIND_TRAITS)
#undef QUARVEX_REQUEST_KIND_TRAITS

}  // namespace quarvex::client::kinds
