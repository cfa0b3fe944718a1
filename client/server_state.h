#pragma once
// The server state as the Subscribe and GetState replies carry it. The members are listed once
// here, as rows X(type, name) with the reply's voffset beside each; the payload records below
// and the two response records (response_records.h) are generated from these rows. Names of
// members whose meaning the protocol does not show are neutral (`text1`, `value1`, ...).
//
// The lists take two macros, FIRST for the first row and X for every other, so that parameter
// and initialiser lists can be generated without a stray comma.
//
// Holds secrets (API, DVLA and Telegram keys; the MQTT, LDAP and node credentials): never print
// or log these records.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/optional.hpp>

#include "client/log_message.h"
#include "client/records_account.h"
#include "client/records_device.h"
#include "client/records_layout.h"
#include "client/records_media.h"
#include "client/records_recording.h"
#include "utility/version.h"

// Members 1 to 21 of both records; the voffsets are those of SubscribeResponse and, but for
// `layouts` (44), of GetStateResponse.
// clang-format off
#define QUARVEX_SERVER_STATE_HEAD(FIRST, X) \
  FIRST(std::string, text1)                             /*  4 */ \
  X(std::string, text2)                                 /*  6 */ \
  X(std::string, text3)                                 /*  8 */ \
  X(int32_t, value1)                                    /* 10 */ \
  X(std::string, text4)                                 /* 12 */ \
  X(std::string, text5)                                 /* 14 */ \
  X(utility::Version, version)                          /* 16 */ \
  X(uint64_t, value2)                                   /* 18 */ \
  X(std::vector<std::string>, texts1)                   /* 20 */ \
  X(std::vector<std::string>, texts2)                   /* 22 */ \
  X(std::vector<quarvex::ONVIFUSER>, onvifusers)        /* 24 */ \
  X(std::vector<quarvex::GROUP>, groups)                /* 26 */ \
  X(std::vector<quarvex::USER>, users)                  /* 28 */ \
  X(std::vector<quarvex::FILE>, files)                  /* 30 */ \
  X(std::vector<quarvex::RECEIVER>, receivers)          /* 32 */ \
  X(std::vector<quarvex::RECORDING>, recordings)        /* 34 */ \
  X(std::vector<quarvex::LOGMESSAGE>, serverlogmessages) /* 36 */ \
  X(uint32_t, value3)                                   /* 38 */ \
  X(std::vector<quarvex::LAYOUT>, layouts)              /* 50; GetState 44 */ \
  X(std::vector<quarvex::MAP>, maps)                    /* 40 */ \
  X(std::vector<quarvex::MOUNTPOINT>, mountpoints)      /* 42 */

// The 74 members of the Subscribe reply.
#define QUARVEX_SUBSCRIBE_STATE(FIRST, X) \
  QUARVEX_SERVER_STATE_HEAD(FIRST, X) \
  X(uint32_t, value4)                                   /* 44 */ \
  X(uint32_t, value5)                                   /* 46 */ \
  X(uint32_t, value6)                                   /* 48 */ \
  X(uint64_t, value7)                                   /* 52 */ \
  X(boost::optional<quarvex::LATLONG>, latlong)         /* 54 */ \
  X(std::vector<quarvex::INDEX>, indices)               /* 56 */ \
  X(std::string, text6)                                 /* 58 */ \
  X(int8_t, value8)                                     /* 60 */ \
  X(std::string, text7)                                 /* 62 */ \
  X(uint64_t, value9)                                   /* 64 */ \
  X(std::vector<std::string>, texts3)                   /* 66 */ \
  X(std::vector<quarvex::PLUGIN>, plugins)              /* 68 */ \
  X(std::vector<quarvex::DISKSTATE>, diskstates)        /* 70 */ \
  X(std::vector<quarvex::EVENTACTION>, eventactions)    /* 72 */ \
  X(quarvex::MQTT_DETAILS, mqtt)                        /* 74 */ \
  X(uint64_t, value10)                                  /* 76 */ \
  X(std::vector<quarvex::MEDIAVIDEOSOURCE>, mediavideosources) /* 78 */ \
  X(std::vector<quarvex::MEDIAPROFILE>, mediaprofiles)  /* 80 */ \
  X(std::vector<uint16_t>, values1)                     /* 82 */ \
  X(std::string, text8)                                 /* 84 */ \
  X(std::vector<quarvex::DISPLAY>, displays)            /* 88 */ \
  X(std::vector<uint16_t>, values2)                     /* 90 */ \
  X(std::vector<uint16_t>, values3)                     /* 92 */ \
  X(uint16_t, value11)                                  /* 94 */ \
  X(uint16_t, value12)                                  /* 96 */ \
  X(bool, cloudreporting)                               /* 98 */ \
  X(std::vector<quarvex::VALUESANDTEXTS>, list1)        /* 100 */ \
  X(std::vector<quarvex::BYTEANDVALUES>, list2)         /* 102 */ \
  X(bool, flag1)                                        /* 104 */ \
  X(std::vector<quarvex::BOOKMARK>, bookmarks)          /* 106 */ \
  X(std::string, apikey)                                /* 108 */ \
  X(bool, apienabled)                                   /* 110 */ \
  X(quarvex::APIState, apistate)                        /* 112 */ \
  X(std::string, apistatemessage)                       /* 114 */ \
  X(std::string, text9)                                 /* 116 */ \
  X(quarvex::LDAP_DETAILS, ldap)                        /* 118 */ \
  X(std::vector<quarvex::NODE>, nodes)                  /* 120 */ \
  X(std::string, dvlaapikey)                            /* 122 */ \
  X(uint64_t, value13)                                  /* 124 */ \
  X(std::string, text10)                                /* 126 */ \
  X(std::vector<quarvex::CLIP>, clips)                  /* 128 */ \
  X(std::vector<quarvex::TEXTANDFLOATS>, list3)         /* 130 */ \
  X(bool, flag2)                                        /* 132 */ \
  X(std::vector<quarvex::IOCHIP>, chips)                /* 134 */ \
  X(quarvex::IOState, iostate)                          /* 136 */ \
  X(std::string, iostatemessage)                        /* 138 */ \
  X(std::vector<quarvex::BYTEANDTEXT>, list4)           /* 140 */ \
  X(std::vector<quarvex::SHELLY_DEVICE>, shellydevices) /* 142 */ \
  X(std::vector<quarvex::RTMPOUTPUT>, rtmpoutputs)      /* 144 */ \
  X(std::string, telegrambottoken)                      /* 146 */ \
  X(std::vector<quarvex::NETWORKINTERFACE>, networkinterfaces) /* 148 */ \
  X(std::vector<quarvex::SCHEDULE>, schedules)          /* 150 */ \
  X(std::vector<quarvex::SMTPSERVER>, smtpservers)      /* 152 */

// The 22 members of the GetState reply.
#define QUARVEX_GETSTATE_STATE(FIRST, X) \
  QUARVEX_SERVER_STATE_HEAD(FIRST, X) \
  X(boost::optional<quarvex::LATLONG>, latlong)         /* 46 */
// clang-format on

// Helpers for the rows: a member with its zero default, a constructor parameter (scalars by
// value, the rest by reference to const) and its member initialiser.
#define QUARVEX_STATE_MEMBER(type, name) type name{};
#define QUARVEX_STATE_PARAM_FIRST(type, name) ::quarvex::detail::StateArg<type> name
#define QUARVEX_STATE_PARAM(type, name) , ::quarvex::detail::StateArg<type> name
#define QUARVEX_STATE_INIT_FIRST(type, name) name(name)
#define QUARVEX_STATE_INIT(type, name) , name(name)

namespace flatbuffers {
class FlatBufferBuilder;
}  // namespace flatbuffers

namespace quarvex {
namespace detail {

template <class T>
using StateArg = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

}  // namespace detail

// The payloads of the two replies as records of their own, built member-wise with braces;
// every member starts 0, false or empty.
struct SUBSCRIBEPAYLOAD {
  QUARVEX_SUBSCRIBE_STATE(QUARVEX_STATE_MEMBER, QUARVEX_STATE_MEMBER)

  // Clears `fbb` and leaves in it the finished SubscribeResponse body (no identifier, no size
  // prefix) that a server sends for this state (state_writer.cpp).
  void PackSubscribeResponse(flatbuffers::FlatBufferBuilder& fbb) const;
};

struct GETSTATEPAYLOAD {
  QUARVEX_GETSTATE_STATE(QUARVEX_STATE_MEMBER, QUARVEX_STATE_MEMBER)
};

}  // namespace quarvex
