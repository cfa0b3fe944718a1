/*
 * Expands one macro table three times, with a different row macro each time, to turn a single list
 * of rows into three kinds of compile-time output. The first pass forward-declares the record
 * structs, the second fills the constant array kRequestKinds with one RequestKind per row, and the
 * third specialises a trait that ResponseTypeName reads. Order matters: the declarations must
 * precede the specialisations, which name the structs as template arguments. Passes that pick a
 * helper macro by the row's shape skip the Shared rows, while the array keeps them. Nothing here
 * runs at start-up or holds mutable state.
 */
#pragma once
// The one list of request kinds and their response records. Everything that exists once per
// request kind (the response records without payload, the pending tables and their time-outs,
// the routing of replies, the record names in error texts) is generated from this table.
//
// QUARVEX_REQUEST_KINDS(X) calls X once per request kind, in message-number order:
//
//   X(number, Request, request, RECORD, shape, reply, timeout)
//
//   number   message number of the request and of its reply
//   Request  request name (`AddFile`); the client's operation has this name
//   request  the same in lower case (`addfile`), for member names such as `addfilerequests_`
//   RECORD   response record in quarvex::client (`ADDFILERESPONSE`)
//   shape    ErrorOnly: the record is `error` alone and is declared from this row;
//            Payload:   the record carries results and is declared by hand (response_records.h);
//            Shared:    the record is declared by an earlier row (ControlStream2 to 4)
//   reply    Header: a success reply is the header alone and its body is never read;
//            Table:  the reply's message table is verified and read;
//            State:  the reply is the server state (Subscribe, GetState)
//   timeout  seconds that the request waits for its reply
//
// 132 request kinds; 129 distinct records (every row whose shape is not Shared).

#include <array>
#include <cstdint>
#include <string_view>

// clang-format off
#define QUARVEX_REQUEST_KINDS(X)                                                                                                                               \
  X(0,    AddFile,                               addfile,                               ADDFILERESPONSE,                               ErrorOnly, Header, 300) \
  X(1,    AddGroup,                              addgroup,                              ADDGROUPRESPONSE,                              ErrorOnly, Header, 10)  \
  X(2,    AddONVIFUser,                          addonvifuser,                          ADDONVIFUSERRESPONSE,                          ErrorOnly, Header, 10)  \
  X(3,    AddReceiver,                           addreceiver,                           ADDRECEIVERRESPONSE,                           ErrorOnly, Header, 10)  \
  X(4,    AddRecording,                          addrecording,                          ADDRECORDINGRESPONSE,                          Payload,   Table,  10)  \
  X(5,    AddRecordingJob,                       addrecordingjob,                       ADDRECORDINGJOBRESPONSE,                       Payload,   Table,  10)  \
  X(6,    AddTrack,                              addtrack,                              ADDTRACKRESPONSE,                              Payload,   Table,  50)  \
  X(7,    AddUser,                               adduser,                               ADDUSERRESPONSE,                               ErrorOnly, Header, 10)  \
  X(8,    Authenticate,                          authenticate,                          AUTHENTICATERESPONSE,                          ErrorOnly, Header, 10)  \
  X(9,    ChangeGroup,                           changegroup,                           CHANGEGROUPRESPONSE,                           ErrorOnly, Header, 10)  \
  X(10,   ChangeONVIFUser,                       changeonvifuser,                       CHANGEONVIFUSERRESPONSE,                       ErrorOnly, Header, 10)  \
  X(11,   ChangeReceiver,                        changereceiver,                        CHANGERECEIVERRESPONSE,                        ErrorOnly, Header, 10)  \
  X(12,   ChangeRecording,                       changerecording,                       CHANGERECORDINGRESPONSE,                       ErrorOnly, Header, 10)  \
  X(13,   ChangeRecordingJob,                    changerecordingjob,                    CHANGERECORDINGJOBRESPONSE,                    ErrorOnly, Header, 10)  \
  X(14,   ChangeTrack,                           changetrack,                           CHANGETRACKRESPONSE,                           ErrorOnly, Header, 50)  \
  X(15,   ChangeUser,                            changeuser,                            CHANGEUSERRESPONSE,                            ErrorOnly, Header, 10)  \
  X(16,   ControlStream,                         controlstream,                         CONTROLSTREAMRESPONSE,                         ErrorOnly, Header, 10)  \
  X(17,   ControlStream2,                        controlstream2,                        CONTROLSTREAMRESPONSE,                         Shared,    Header, 10)  \
  X(18,   ControlStream3,                        controlstream3,                        CONTROLSTREAMRESPONSE,                         Shared,    Header, 10)  \
  X(19,   ControlStream4,                        controlstream4,                        CONTROLSTREAMRESPONSE,                         Shared,    Header, 10)  \
  X(20,   CreateStream,                          createstream,                          CREATESTREAMRESPONSE,                          Payload,   Table,  10)  \
  X(21,   DiscoveryBroadcast,                    discoverybroadcast,                    DISCOVERYBROADCASTRESPONSE,                    ErrorOnly, Header, 10)  \
  X(22,   GetAuthenticationNonce,                getauthenticationnonce,                GETAUTHENTICATIONNONCERESPONSE,                Payload,   Table,  10)  \
  X(23,   GetFiles,                              getfiles,                              GETFILESRESPONSE,                              Payload,   Table,  10)  \
  X(24,   GetReceivers,                          getreceivers,                          GETRECEIVERSRESPONSE,                          Payload,   Table,  10)  \
  X(25,   GetRecordings,                         getrecordings,                         GETRECORDINGSRESPONSE,                         Payload,   Table,  10)  \
  X(26,   GetTime,                               gettime,                               GETTIMERESPONSE,                               Payload,   Table,  10)  \
  X(27,   KeepAlive,                             keepalive,                             KEEPALIVERESPONSE,                             ErrorOnly, Header, 10)  \
  X(28,   MountFile,                             mountfile,                             MOUNTFILERESPONSE,                             ErrorOnly, Header, 300) \
  X(29,   RemoveFile,                            removefile,                            REMOVEFILERESPONSE,                            ErrorOnly, Header, 300) \
  X(30,   RemoveGroup,                           removegroup,                           REMOVEGROUPRESPONSE,                           ErrorOnly, Header, 10)  \
  X(31,   RemoveONVIFUser,                       removeonvifuser,                       REMOVEONVIFUSERRESPONSE,                       ErrorOnly, Header, 10)  \
  X(32,   RemoveReceiver,                        removereceiver,                        REMOVERECEIVERRESPONSE,                        ErrorOnly, Header, 10)  \
  X(33,   RemoveRecording,                       removerecording,                       REMOVERECORDINGRESPONSE,                       ErrorOnly, Header, 120) \
  X(34,   RemoveRecordingJob,                    removerecordingjob,                    REMOVERECORDINGJOBRESPONSE,                    ErrorOnly, Header, 10)  \
  X(35,   RemoveTrack,                           removetrack,                           REMOVETRACKRESPONSE,                           ErrorOnly, Header, 60)  \
  X(36,   RemoveUser,                            removeuser,                            REMOVEUSERRESPONSE,                            ErrorOnly, Header, 10)  \
  X(37,   Subscribe,                             subscribe,                             SUBSCRIBERESPONSE,                             Payload,   State,  10)  \
  X(38,   SubscribeDiscovery,                    subscribediscovery,                    SUBSCRIBEDISCOVERYRESPONSE,                    ErrorOnly, Header, 10)  \
  X(39,   SubscribeHardwareStats,                subscribehardwarestats,                SUBSCRIBEHARDWARESTATSRESPONSE,                Payload,   Table,  10)  \
  X(40,   SubscribeRecordingJobLog,              subscriberecordingjoblog,              SUBSCRIBERECORDINGJOBLOGRESPONSE,              Payload,   Table,  10)  \
  X(41,   SubscribeRecordingJobSourceTrackLog,   subscriberecordingjobsourcetracklog,   SUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE,   Payload,   Table,  10)  \
  X(42,   SubscribeRecordingLog,                 subscriberecordinglog,                 SUBSCRIBERECORDINGLOGRESPONSE,                 Payload,   Table,  10)  \
  X(43,   SubscribeRecordingTrackLog,            subscriberecordingtracklog,            SUBSCRIBERECORDINGTRACKLOGRESPONSE,            Payload,   Table,  10)  \
  X(44,   UnmountFile,                           unmountfile,                           UNMOUNTFILERESPONSE,                           ErrorOnly, Header, 300) \
  X(45,   UnsubscribeDiscovery,                  unsubscribediscovery,                  UNSUBSCRIBEDISCOVERYRESPONSE,                  ErrorOnly, Header, 10)  \
  X(46,   UnsubscribeHardwareStats,              unsubscribehardwarestats,              UNSUBSCRIBEHARDWARESTATSRESPONSE,              ErrorOnly, Header, 10)  \
  X(47,   UnsubscribeRecordingJobLog,            unsubscriberecordingjoblog,            UNSUBSCRIBERECORDINGJOBLOGRESPONSE,            ErrorOnly, Table,  10)  \
  X(48,   UnsubscribeRecordingJobSourceTrackLog, unsubscriberecordingjobsourcetracklog, UNSUBSCRIBERECORDINGJOBSOURCETRACKLOGRESPONSE, ErrorOnly, Table,  10)  \
  X(49,   UnsubscribeRecordingLog,               unsubscriberecordinglog,               UNSUBSCRIBERECORDINGLOGRESPONSE,               ErrorOnly, Table,  10)  \
  X(50,   UnsubscribeRecordingTrackLog,          unsubscriberecordingtracklog,          UNSUBSCRIBERECORDINGTRACKLOGRESPONSE,          ErrorOnly, Table,  10)  \
  X(51,   AddMap,                                addmap,                                ADDMAPRESPONSE,                                ErrorOnly, Header, 10)  \
  X(52,   ChangeMap,                             changemap,                             CHANGEMAPRESPONSE,                             ErrorOnly, Header, 10)  \
  X(53,   RemoveMap,                             removemap,                             REMOVEMAPRESPONSE,                             ErrorOnly, Header, 10)  \
  X(54,   RemoveRecordingJobSource,              removerecordingjobsource,              REMOVERECORDINGJOBSOURCERESPONSE,              ErrorOnly, Header, 10)  \
  X(55,   DestroyStream,                         destroystream,                         DESTROYSTREAMRESPONSE,                         ErrorOnly, Header, 10)  \
  X(56,   SetName,                               setname,                               SETNAMERESPONSE,                               ErrorOnly, Header, 10)  \
  X(57,   SetLocation,                           setlocation,                           SETLOCATIONRESPONSE,                           ErrorOnly, Header, 10)  \
  X(58,   GetState,                              getstate,                              GETSTATERESPONSE,                              Payload,   State,  10)  \
  X(60,   CreateFindMotion,                      createfindmotion,                      CREATEFINDMOTIONRESPONSE,                      Payload,   Table,  10)  \
  X(61,   DestroyFindMotion,                     destroyfindmotion,                     DESTROYFINDMOTIONRESPONSE,                     ErrorOnly, Header, 10)  \
  X(62,   GetSnapshot,                           getsnapshot,                           GETSNAPSHOTRESPONSE,                           Payload,   Table,  120) \
  X(63,   CreateFindObject,                      createfindobject,                      CREATEFINDOBJECTRESPONSE,                      Payload,   Table,  10)  \
  X(64,   DestroyFindObject,                     destroyfindobject,                     DESTROYFINDOBJECTRESPONSE,                     ErrorOnly, Header, 10)  \
  X(65,   AddTrack2,                             addtrack2,                             ADDTRACK2RESPONSE,                             ErrorOnly, Header, 50)  \
  X(66,   ChangeTrack2,                          changetrack2,                          CHANGETRACK2RESPONSE,                          ErrorOnly, Header, 50)  \
  X(67,   RemoveTracks,                          removetracks,                          REMOVETRACKSRESPONSE,                          ErrorOnly, Header, 60)  \
  X(68,   AddLayout,                             addlayout,                             ADDLAYOUTRESPONSE,                             ErrorOnly, Header, 10)  \
  X(69,   ChangeLayout,                          changelayout,                          CHANGELAYOUTRESPONSE,                          ErrorOnly, Header, 10)  \
  X(70,   ChangeLayoutName,                      changelayoutname,                      CHANGELAYOUTNAMERESPONSE,                      ErrorOnly, Header, 10)  \
  X(71,   RemoveLayout,                          removelayout,                          REMOVELAYOUTRESPONSE,                          ErrorOnly, Header, 10)  \
  X(72,   SetGuiOrder,                           setguiorder,                           SETGUIORDERRESPONSE,                           ErrorOnly, Header, 10)  \
  X(73,   GetObjectTrackStatistics,              getobjecttrackstatistics,              GETOBJECTTRACKSTATISTICSSRESPONSE,             Payload,   Table,  10)  \
  X(74,   EnumSerialPorts,                       enumserialports,                       ENUMSERIALPORTSRESPONSE,                       Payload,   Table,  10)  \
  X(75,   SetGPSDevice,                          setgpsdevice,                          SETGPSDEVICERESPONSE,                          ErrorOnly, Header, 10)  \
  X(76,   SetLocationRetentionTime,              setlocationretentiontime,              SETLOCATIONRETENTIONTIMERESPONSE,              ErrorOnly, Header, 10)  \
  X(77,   SetOpenStreetMapBaseUris,              setopenstreetmapbaseuris,              SETOPENSTREETMAPBASEURISRESPONSE,              ErrorOnly, Header, 10)  \
  X(78,   GetLocations,                          getlocations,                          GETLOCATIONSRESPONSE,                          Payload,   Table,  10)  \
  X(79,   AddPlugin,                             addplugin,                             ADDPLUGINRESPONSE,                             ErrorOnly, Header, 10)  \
  X(80,   ChangePlugin,                          changeplugin,                          CHANGEPLUGINRESPONSE,                          ErrorOnly, Header, 10)  \
  X(81,   RemovePlugin,                          removeplugin,                          REMOVEPLUGINRESPONSE,                          ErrorOnly, Header, 10)  \
  X(82,   SubscribePluginLog,                    subscribepluginlog,                    SUBSCRIBEPLUGINLOGRESPONSE,                    Payload,   Table,  10)  \
  X(83,   UnsubscribePluginLog,                  unsubscribepluginlog,                  UNSUBSCRIBEPLUGINLOGRESPONSE,                  ErrorOnly, Header, 10)  \
  X(84,   SubscribeObjects,                      subscribeobjects,                      SUBSCRIBEOBJECTSRESPONSE,                      ErrorOnly, Header, 10)  \
  X(85,   Reboot,                                reboot,                                REBOOTRESPONSE,                                ErrorOnly, Header, 10)  \
  X(87,   AddEventAction,                        addeventaction,                        ADDEVENTACTIONRESPONSE,                        ErrorOnly, Header, 10)  \
  X(88,   ChangeEventAction,                     changeeventaction,                     CHANGEEVENTACTIONRESPONSE,                     ErrorOnly, Header, 10)  \
  X(89,   RemoveEventAction,                     removeeventaction,                     REMOVEEVENTACTIONRESPONSE,                     ErrorOnly, Header, 10)  \
  X(90,   SubscribeUserDevices,                  subscribeuserdevices,                  SUBSCRIBEUSERDEVICESRESPONSE,                  Payload,   Table,  10)  \
  X(91,   UnsubscribeUserDevices,                unsubscribeuserdevices,                UNSUBSCRIBEUSERDEVICESRESPONSE,                ErrorOnly, Table,  10)  \
  X(92,   SetMQTT,                               setmqtt,                               SETMQTTRESPONSE,                               ErrorOnly, Header, 10)  \
  X(93,   AddMediaProfile,                       addmediaprofile,                       ADDMEDIAPROFILERESPONSE,                       ErrorOnly, Header, 50)  \
  X(94,   SetMediaProfile,                       setmediaprofile,                       SETMEDIAPROFILERESPONSE,                       ErrorOnly, Header, 60)  \
  X(95,   RemoveMediaProfile,                    removemediaprofile,                    REMOVEMEDIAPROFILERESPONSE,                    ErrorOnly, Header, 10)  \
  X(98,   AddDisplay,                            adddisplay,                            ADDDISPLAYRESPONSE,                            ErrorOnly, Header, 10)  \
  X(99,   RemoveDisplay,                         removedisplay,                         REMOVEDISPLAYRESPONSE,                         ErrorOnly, Header, 10)  \
  X(100,  SetDisplay,                            setdisplay,                            SETDISPLAYRESPONSE,                            ErrorOnly, Header, 10)  \
  X(101,  SetDisplayPane,                        setdisplaypane,                        SETDISPLAYPANERESPONSE,                        ErrorOnly, Header, 10)  \
  X(102,  AuthenticateDisplay,                   authenticatedisplay,                   AUTHENTICATEDISPLAYRESPONSE,                   ErrorOnly, Header, 10)  \
  X(103,  SetCloudReporting,                     setcloudreporting,                     SETCLOUDREPORTINGRESPONSE,                     ErrorOnly, Header, 10)  \
  X(104,  AddBookmark,                           addbookmark,                           ADDBOOKMARKRESPONSE,                           ErrorOnly, Header, 10)  \
  X(105,  ChangeBookmark,                        changebookmark,                        CHANGEBOOKMARKRESPONSE,                        ErrorOnly, Header, 10)  \
  X(106,  RemoveBookmark,                        removebookmark,                        REMOVEBOOKMARKRESPONSE,                        ErrorOnly, Header, 10)  \
  X(107,  SetAPI,                                setapi,                                SETAPIRESPONSE,                                ErrorOnly, Header, 10)  \
  X(108,  GetDeviceIdentifier,                   getdeviceidentifier,                   GETDEVICEIDENTIFIERRESPONSE,                   Payload,   Table,  10)  \
  X(109,  SetLDAP,                               setldap,                               SETLDAPRESPONSE,                               ErrorOnly, Header, 10)  \
  X(110,  AuthenticateNode,                      authenticatenode,                      AUTHENTICATENODERESPONSE,                      ErrorOnly, Header, 10)  \
  X(111,  AddNode,                               addnode,                               ADDNODERESPONSE,                               ErrorOnly, Header, 50)  \
  X(112,  RemoveNode,                            removenode,                            REMOVENODERESPONSE,                            ErrorOnly, Header, 10)  \
  X(113,  SubscribeFileStatistics,               subscribefilestatistics,               SUBSCRIBEFILESSTATISTICSRESPONSE,              Payload,   Table,  10)  \
  X(114,  UnsubscribeFileStatistics,             unsubscribefilestatistics,             UNSUBSCRIBEFILESSTATISTICSRESPONSE,            ErrorOnly, Header, 10)  \
  X(115,  GetRootFolders,                        getrootfolders,                        GETROOTFOLDERSRESPONSE,                        Payload,   Table,  10)  \
  X(116,  SetDVLAAPIKey,                         setdvlaapikey,                         SETDVLAAPIKEYRESPONSE,                         ErrorOnly, Header, 10)  \
  X(119,  RemoveClip,                            removeclip,                            REMOVECLIPRESPONSE,                            ErrorOnly, Header, 10)  \
  X(120,  SetHTTPPorts,                          sethttpports,                          SETHTTPPORTSRESPONSE,                          ErrorOnly, Header, 10)  \
  X(121,  SetUPNPEnabled,                        setupnpenabled,                        SETUPNPENABLEDRESPONSE,                        ErrorOnly, Header, 10)  \
  X(122,  SetIO,                                 setio,                                 SETIORESPONSE,                                 ErrorOnly, Header, 10)  \
  X(123,  RemoveShellyDevice,                    removeshellydevice,                    REMOVESHELLYDEVICERESPONSE,                    ErrorOnly, Header, 10)  \
  X(124,  RenameShellyDevice,                    renameshellydevice,                    RENAMESHELLYDEVICERESPONSE,                    ErrorOnly, Header, 10)  \
  X(125,  ShellyDeviceOutputOverride,            shellydeviceoutputoverride,            SHELLYDEVICEOUTPUTOVERRIDERESPONSE,            ErrorOnly, Header, 10)  \
  X(126,  ShellyDeviceOutputDisableOverride,     shellydeviceoutputdisableoverride,     SHELLYDEVICEOUTPUTDISABLEOVERRIDERESPONSE,     ErrorOnly, Header, 10)  \
  X(127,  AddRTMPOutput,                         addrtmpoutput,                         ADDRTMPOUTPUTRESPONSE,                         ErrorOnly, Header, 10)  \
  X(128,  RemoveRTMPOutput,                      removertmpoutput,                      REMOVERTMPOUTPUTRESPONSE,                      ErrorOnly, Header, 10)  \
  X(129,  ChangeRTMPOutput,                      changertmpoutput,                      CHANGERTMPOUTPUTRESPONSE,                      ErrorOnly, Header, 10)  \
  X(130,  SetTelegramBotToken,                   settelegrambottoken,                   SETTELEGRAMBOTTOKENRESPONSE,                   ErrorOnly, Header, 10)  \
  X(131,  AddSchedule,                           addschedule,                           ADDSCHEDULERESPONSE,                           ErrorOnly, Header, 10)  \
  X(132,  ChangeSchedule,                        changeschedule,                        CHANGESCHEDULERESPONSE,                        ErrorOnly, Header, 10)  \
  X(133,  RemoveSchedule,                        removeschedule,                        REMOVESCHEDULERESPONSE,                        ErrorOnly, Header, 10)  \
  X(134,  AddSMTPServer,                         addsmtpserver,                         ADDSMTPSERVERRESPONSE,                         ErrorOnly, Header, 10)  \
  X(135,  ChangeSMTPServer,                      changesmtpserver,                      CHANGESMTPSERVERRESPONSE,                      ErrorOnly, Header, 10)  \
  X(136,  RemoveSMTPServer,                      removesmtpserver,                      REMOVESMTPSERVERRESPONSE,                      ErrorOnly, Header, 10)  \
  X(8053, GetChildFolders,                       getchildfolders,                       GETCHILDFOLDERSRESPONSE,                       Payload,   Table,  10)

// clang-format on

namespace quarvex::client {

// Every response record, declared ahead so that its name can be used here.
#define QUARVEX_DECLARE_RECORD_ErrorOnly(RECORD) struct RECORD;
// Expands to the same text as the ErrorOnly helper, because a forward declaration does not depend
// on what the struct holds. The struct stays an incomplete type after this header: it can be
// named, pointed to or used as a template argument, but creating one or reading a member needs its
// definition. The separate helper exists because the shape word of the row is pasted into the
// macro name, so each shape needs its own.
#define QUARVEX_DECLARE_RECORD_Payload(RECORD) struct RECORD;
// Deliberately empty: row 16 has already declared CONTROLSTREAMRESPONSE, so rows 17 to 19 add
// nothing. The definition itself is still needed. Without it the pasted name would stay in the
// source as an unknown identifier followed by a parenthesis, and the header would not compile.
#define QUARVEX_DECLARE_RECORD_Shared(RECORD)
// Picks a helper by pasting the row's shape onto a prefix, which works as a switch inside the
// preprocessor. Row 4 has shape Payload, so it becomes
// QUARVEX_DECLARE_RECORD_Payload(ADDRECORDINGRESPONSE) and then "struct ADDRECORDINGRESPONSE;".
// Row 17 has shape Shared and vanishes. The macro must accept all seven columns even though it
// uses two, since the table passes the same seven to every row macro. A new shape word needs a
// helper here, another beside QUARVEX_RECORD_NAME and an enumerator in RecordShape.
#define QUARVEX_DECLARE_RECORD(number, Request, request, RECORD, shape, reply, timeout) \
  QUARVEX_DECLARE_RECORD_##shape(RECORD)
// The row macro is handed over by name only; it is expanded once the table has placed it before
// each argument list. Rows have no separator between them, so each helper must bring its own
// semicolon. The helpers have to stay defined up to this line, because macro bodies are looked up
// when they expand, not when they are written. They are undefined straight afterwards so that
// their names do not reach the files that include this header.
QUARVEX_REQUEST_KINDS(QUARVEX_DECLARE_RECORD)
#undef QUARVEX_DECLARE_RECORD
#undef QUARVEX_DECLARE_RECORD_ErrorOnly
#undef QUARVEX_DECLARE_RECORD_Payload
#undef QUARVEX_DECLARE_RECORD_Shared

enum class ReplyBody : uint8_t { Header, Table, State };
// The enumerators here and in ReplyBody must be spelled exactly like the words in the table's
// shape and reply columns, since the array row writes RecordShape::shape and ReplyBody::reply with
// those words put in. A misspelt word in a row therefore fails to compile instead of becoming a
// wrong value. Renaming an enumerator means changing its column in the table, and for a shape also
// the names of the helper macros that end in it.
enum class RecordShape : uint8_t { ErrorOnly, Payload, Shared };

// One table row as run-time data. It is an aggregate filled by position, so the order of the
// fields must match QUARVEX_REQUEST_KIND_ROW. Swapping the two string views, or message and
// timeout, would still compile with the present values and give wrong data; only the two scoped
// enums are protected by their types. The lower-case request column is not kept, as it serves to
// build identifiers and has no use as a value here.
struct RequestKind {
  // Needs more than eight bits, since the last row is 8053. A number above 65535 would be rejected
  // at compile time, because brace initialisation does not allow a constant to be narrowed. This
  // is not the position in kRequestKinds: the two agree from 0 to 58, but number 59 has no row, so
  // message 60 sits at index 59.
  uint16_t message;
  // Views a string literal made from the table's Request column, so it stays valid for the whole
  // run and owns nothing. The spelling keeps its capitals, as in "SetMQTT", and a comparison has
  // to match them exactly. The name differs in each row, including the ControlStream variants.
  std::string_view request;
  // Not a unique key: the rows of messages 16 to 19 all hold "CONTROLSTREAMRESPONSE", so a search
  // by record finds four requests. It also cannot be derived by putting the request name in
  // capitals and adding RESPONSE. GetObjectTrackStatistics, for example, goes with
  // "GETOBJECTTRACKSTATISTICSSRESPONSE". The namespace and the word struct are left out here;
  // ResponseTypeName gives the longer form.
  std::string_view record;  // the bare name, e.g. "ADDFILERESPONSE"
  // Code that wants to visit each record once can skip the rows marked Shared, which leaves 132 -
  // 3 = 129 entries. This works because the row that introduces a shared record carries another
  // shape: ControlStream is ErrorOnly, and the three rows after it are Shared.
  RecordShape shape;
  // Does not follow from shape and has to be read on its own. UnsubscribeRecordingLog is
  // ErrorOnly, so its record has no results, yet its reply is Table and the body still has to be
  // verified. In the other direction, each Payload row is either Table or State, because results
  // cannot come from a header alone. The records of the Table rows are the ones that
  // QUARVEX_BODY_DECODERS lists with a decoder, so moving a row into or out of Table concerns that
  // list too.
  ReplyBody reply;
  // Set per request and not per group of related requests: RemoveRecording waits 120 seconds while
  // RemoveRecordingJob waits 10. The values in the table run from 10 to 300, so even after
  // conversion to milliseconds the largest is 300000, well within 32 bits. The field is a bare
  // integer, so a caller has to apply the unit itself.
  int32_t timeout;  // seconds
};

// The element type and the count are both deduced from the initialisers, so adding a row to the
// table lengthens the array with no number to update here. Deduction is the reason each row spells
// out RequestKind before its braces, and the comma after the last row is allowed in such a list.
// Entries keep the table's order, ascending by message, so a binary search on message is valid
// only as long as new rows are inserted at their place. Being inline, the array is one object
// shared by all files that include it.
inline constexpr std::array kRequestKinds = {
#define QUARVEX_REQUEST_KIND_ROW(number, Request, request, RECORD, shape, reply, timeout) \
  RequestKind{number, #Request, #RECORD, RecordShape::shape, ReplyBody::reply, timeout},
    QUARVEX_REQUEST_KINDS(QUARVEX_REQUEST_KIND_ROW)
#undef QUARVEX_REQUEST_KIND_ROW
};

// The run-time type name of a response record as error texts print it:
// ResponseTypeName<ADDBOOKMARKRESPONSE>() is "struct quarvex::client::ADDBOOKMARKRESPONSE".
// Defined for the 129 records only; any other type does not compile.
template <class T>
struct ResponseRecordName;

// Writes a full specialisation of ResponseRecordName for one record. #RECORD turns the name into a
// literal, and the compiler joins it to the literal before it, so KEEPALIVERESPONSE gives "struct
// quarvex::client::KEEPALIVERESPONSE". The prefix is fixed text: moving the records to another
// namespace would leave it unchanged until it is edited here. Spelling the name out gives the same
// text with every compiler, which typeid does not promise. The struct serves only as a template
// argument, so its forward declaration is enough.
#define QUARVEX_RECORD_NAME_ErrorOnly(RECORD)                                       \
  template <>                                                                       \
  struct ResponseRecordName<RECORD> {                                               \
    static constexpr std::string_view value = "struct quarvex::client::" #RECORD;  \
  };
// Forwards to the ErrorOnly helper, since the text depends on the record's name and not on its
// contents. The two shapes thus cannot drift apart in format, and a change to the prefix is made
// once. Both helpers must still be defined when the table is expanded below.
#define QUARVEX_RECORD_NAME_Payload(RECORD) QUARVEX_RECORD_NAME_ErrorOnly(RECORD)
// Must stay empty, and here the reason is stricter than for the declarations. A struct may be
// declared repeatedly, but a second full specialisation for CONTROLSTREAMRESPONSE would be a
// redefinition error. The one made by row 16 also serves ControlStream2 to 4, so a text built from
// the record's name does not tell which of the four requests was sent.
#define QUARVEX_RECORD_NAME_Shared(RECORD)
// Chooses the helper by shape in the same way as QUARVEX_DECLARE_RECORD. Row 104 becomes
// QUARVEX_RECORD_NAME_ErrorOnly(ADDBOOKMARKRESPONSE), and row 25, a Payload row, takes one more
// step through the forwarding helper to reach the same form.
#define QUARVEX_RECORD_NAME(number, Request, request, RECORD, shape, reply, timeout) \
  QUARVEX_RECORD_NAME_##shape(RECORD)
// Has to stand inside this namespace, after the primary template and before any use of
// ResponseTypeName with a concrete record, because a specialisation must be declared before the
// first use that would instantiate it. The primary template has no body, so a struct that is
// absent from the table has no value to fall back on.
QUARVEX_REQUEST_KINDS(QUARVEX_RECORD_NAME)
#undef QUARVEX_RECORD_NAME
#undef QUARVEX_RECORD_NAME_ErrorOnly
#undef QUARVEX_RECORD_NAME_Payload
#undef QUARVEX_RECORD_NAME_Shared

template <class T>
constexpr std::string_view ResponseTypeName() {
  // Resolved entirely at compile time, and the returned view points at a string literal, so
  // callers may keep it without copying. T must be the plain record type: a const or reference
  // form, such as one deduced from a forwarding parameter, matches no specialisation and is
  // rejected, so such callers have to strip the qualifiers first. The record need not be complete
  // here.
  return ResponseRecordName<T>::value;
}

}  // namespace quarvex::client
