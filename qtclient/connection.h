/*
 * Carries server events from the client base to Qt receivers. The base calls a virtual event
 * callback, the override converts its arguments to Qt types where the signal asks for them, and
 * the matching signal is emitted. Stream frames take a shorter path: they are looked up by token
 * in a list of stream records and handed straight to that record's callbacks, with no signal in
 * between. A record appears once the server has accepted a stream and goes when the stream is
 * destroyed or the client disconnects, so a token is useful only between those two points. One
 * recursive mutex guards that list, separately from the mutex that the caller may hand to the
 * client base.
 */
#pragma once
// The Qt face of the protocol client: a QObject that is also the client, so that server
// events reach a Qt program as signals. It remembers where it connects to and wraps the few
// requests that the programs call with Boost-style callbacks; every other request is called
// on the client base directly.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtGui/QImage>

#include <boost/function.hpp>
#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include "client/client.h"
#include "client/log_message.h"
#include "qtclient/scopes.h"
#include "qtclient/signal_types.h"
#include "qtclient/stream.h"
#include "sock/proxy_params.h"

namespace client {

// QObject has to stay the first base, because moc requires it when a class has several. It also
// makes the object non-copyable, so share it by pointer or reference. A directly connected slot
// runs on the thread that delivers the event; a receiver living in another thread gets a queued
// copy of the arguments, which works only for types known to Qt's meta-type system.
class Connection : public QObject, public quarvex::client::Client {
  Q_OBJECT

 public:
  // The server version that Subscribe announces.
  static constexpr uint32_t kSubscribeMajor = 1;
  // Together the three parts read 1.44.0. They are compile-time constants, so a build announces
  // the same version whichever server it talks to.
  static constexpr uint32_t kSubscribeMinor = 44;
  static constexpr uint32_t kSubscribeBuild = 0;

  // `mutex` may be empty: the client then locks nothing (see quarvex::client::Client).
  Connection(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex,
             const sock::ProxyParams& proxyparams, const QString& address, uint16_t port);
  // By the time the client base is destroyed, the streams, the mutex and the address here are
  // already gone. A virtual call made from the base's destructor no longer reaches the overrides
  // of this class, so anything that depends on this Disconnect or on the signals has to happen
  // earlier.
  ~Connection() override;

  // The wrappers pass an empty callback on as none: the connect or request goes ahead and
  // nothing is called when it ends.
  boost::weak_ptr<sock::ConnectionBlock> Connect(boost::function<void(const boost::system::error_code&)> callback);
  // Takes no version, since that comes from the constants above. The returned handle is weak:
  // holding it does not keep the block alive, so lock it and test the result before each use.
  boost::weak_ptr<quarvex::client::ConnectionBlock> Subscribe(
      boost::function<void(std::chrono::nanoseconds, const quarvex::client::SUBSCRIBERESPONSE&)> callback);
  // The same pattern for three more requests: their arguments pass through unchanged.
  template <typename R>
  using Callback = boost::function<void(std::chrono::nanoseconds, const R&)>;
  // The four texts share one type, so the compiler cannot catch two of them being swapped. A wider
  // integer passed as `number` is narrowed to 16 bits without an error: 65536 arrives as 0.
  boost::weak_ptr<quarvex::client::ConnectionBlock> Authenticate(
      const std::string& text1, const std::string& text2, const std::string& text3, const std::string& text4,
      uint16_t number, Callback<quarvex::client::AUTHENTICATERESPONSE> callback);
  // Declaring a name in this class hides every overload of that name in the client base. The
  // using-declaration further down brings back Connect alone, so a base form of this request or
  // its neighbours has to be called with the base class name in front.
  boost::weak_ptr<quarvex::client::ConnectionBlock> GetAuthenticationNonce(
      Callback<quarvex::client::GETAUTHENTICATIONNONCERESPONSE> callback);
  // With an empty callback the removal is still requested and only its answer is lost. That
  // differs from CreateStream and DestroyStream, where an empty callback stops the call before
  // anything is sent.
  boost::weak_ptr<quarvex::client::ConnectionBlock> RemoveFile(
      uint64_t token, Callback<quarvex::client::REMOVEFILERESPONSE> callback);
  // The client's own Connect (with explicit settings) stays reachable.
  using quarvex::client::Client::Connect;

  // Opens a stream on a track of a recording: once the server answers with success, a stream
  // record routes the stream's frames to the given callbacks (any may be null) with
  // `callbackdata`; then `callback` runs. An empty `callback` is refused at once: nothing is
  // sent and the handle is empty.
  boost::weak_ptr<quarvex::client::ConnectionBlock> CreateStream(
      uint64_t recordingtoken, uint32_t trackid, Callback<quarvex::client::CREATESTREAMRESPONSE> callback,
      ControlStreamEndCallback controlstreamendcallback, H265FrameCallback h265framecallback,
      H264FrameCallback h264framecallback, MetadataFrameCallback metadataframecallback,
      JPEGFrameCallback jpegframecallback, MPEG4FrameCallback mpeg4framecallback,
      ObjectDetectorFrameCallback objectdetectorframecallback, PCMFrameCallback pcmframecallback,
      G711FrameCallback g711framecallback, CoralDetectorFrameCallback coraldetectorframecallback,
      NewCodecIndexCallback newcodecindexcallback, void* callbackdata);
  // Removes the first record with `token` (its frames are dropped from now on), then asks the
  // server to close the stream, whatever record there was. An empty `callback` is refused.
  boost::weak_ptr<quarvex::client::ConnectionBlock> DestroyStream(
      uint64_t token, Callback<quarvex::client::DESTROYSTREAMRESPONSE> callback);
  // Empties the stream list, then disconnects the client.
  void Disconnect() override;
  // Counts records, not requests: after two CreateStream calls of which one has been answered with
  // success, the result is 1. The number is a snapshot, since another thread may add or remove a
  // stream right after the return. It is not const because the mutex is not declared mutable, so a
  // const method could not lock it.
  size_t GetNumStreams();

  // Every event callback: each emits its signal, but for the few that emit nothing (the stream
  // frames, the file statistics, the object tracks and the two unnamed notifications).
#ifndef Q_MOC_RUN
#define QUARVEX_CONNECTION_OVERRIDE(Callback, event, parameters, arguments) void Callback parameters override;
// Expands to nothing, so an event that the list hands to this second macro gets no declaration
// here and keeps the behaviour of the base class.
#define QUARVEX_CONNECTION_KEEP(Callback, event, parameters, arguments)
  // The list is a macro that takes two macros and applies one of them to each event. An entry
  // whose parameters are `(uint64_t token)` becomes `void Name(uint64_t token) override;`, the
  // parentheses being part of the argument so that commas inside them do not split it. Thanks to
  // `override`, an entry that no longer matches a virtual of the base fails to compile. moc skips
  // the block, which it can do because these are neither signals nor slots.
  QUARVEX_CLIENT_EVENTS(QUARVEX_CONNECTION_OVERRIDE, QUARVEX_CONNECTION_KEEP)
#undef QUARVEX_CONNECTION_OVERRIDE
#undef QUARVEX_CONNECTION_KEEP
#endif

  // One signal per event callback, named after it, in this order (their indices in the
  // meta-object); the overrides convert the callback's arguments (signal_conversions.h).
  // clang-format off
 signals:
  // moc generates the signal bodies, so none may be written by hand. A text-based connect compares
  // normalized signatures, without const references: this one is
  // `SignalAPIChanged(QString,bool,quarvex::APIState,QString)`. Changing a parameter type
  // therefore breaks such connections at run time, not at compile time.
  void SignalAPIChanged(const QString& key, bool enabled, quarvex::APIState state, const QString& statemessage);
  void SignalBookmarkAdded(uint64_t id, const QString& title, const QVector<uint64_t>& recordingtokens, const QVector<uint64_t>& grouptokens, const QVector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const QString& message);
  // Carries the same fields as the added signal, so a receiver can replace its whole entry for
  // `id` without merging.
  void SignalBookmarkChanged(uint64_t id, const QString& title, const QVector<uint64_t>& recordingtokens, const QVector<uint64_t>& grouptokens, const QVector<uint64_t>& usertokens, uint64_t starttime, uint64_t endtime, const QString& message);
  // Only the id is sent. A receiver that needs the title or the recordings of the removed bookmark
  // must have kept them from the earlier signals.
  void SignalBookmarkRemoved(uint64_t id);
  void SignalClipAdded(uint64_t token, const QString& name, const QVector<uint64_t>& recordingtokens, uint64_t starttime, uint64_t endtime, uint64_t expirytime, uint64_t size, const QString& md5);
  void SignalClipRemoved(uint64_t token);
  void SignalCloudReportingChanged(bool cloudreporting);
  // Emitted with the stream mutex held. A direct slot may call back into this object on the same
  // thread, but it must not wait for another thread that needs the mutex, or both stop for good. A
  // blocking queued connection carries the same danger.
  void SignalDisconnected();
  // `client::Scopes` is spelled out although the class is already inside that namespace, because
  // moc works with the type name as written and text-based connections and meta-type lookups need
  // the full name. The same holds for the other `client::` types below.
  void SignalDiscoveryHello(const QVector<QString>& addresses, const client::Scopes& scopes);
  void SignalDiskStateAdded(const QString& id, const QString& device, quarvex::SmartStatus smartstatus);
  void SignalDiskStateChanged(const QString& id, const QString& device, quarvex::SmartStatus smartstatus);
  void SignalDiskStateRemoved(const QString& id);
  void SignalDisplayAdded(uint64_t token, const QString& name, const QString& location, const QString& address);
  void SignalDisplayChanged(uint64_t token, const QString& name, const QString& location, const QString& address);
  // A pane is addressed by three tokens together, display, layout and pane, so a receiver should
  // match all of them before it applies the state.
  void SignalDisplayLayoutPaneStateChanged(uint64_t displaytoken, uint64_t layouttoken, uint64_t panetoken, quarvex::DisplayLayoutPaneState state, const QString& statemessage, uint64_t deviceidentifier, uint64_t recordingtoken, uint32_t recordingtrackid);
  void SignalDisplayRemoved(uint64_t token);
  void SignalDisplayStateChanged(uint64_t displaytoken, uint64_t identifier, quarvex::DisplayConnectionState state, const QString& statemessage, const std::vector<quarvex::DISPLAYLAYOUT>& layouts, uint64_t activelayouttoken);
  void SignalDVLAAPIKeyChanged(const QString& dvlaapikey);
  void SignalEventActionAdded(uint64_t token, const QString& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs, const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled);
  void SignalEventActionChanged(uint64_t token, const QString& name, const std::vector<quarvex::EVENTACTIONINPUT>& eventactioninputs, const std::vector<quarvex::EVENTACTIONOUTPUT>& eventactionoutputs, bool enabled);
  void SignalEventActionRemoved(uint64_t eventactiontoken);
  // Delivers both states of the file at once. Afterwards each has its own signal, so a receiver
  // must update one without resetting the other.
  void SignalFileAdded(uint64_t token, const QString& path, const QString& mountpoint, uint64_t numchunks, uint64_t chunksize, bool automount, quarvex::FileState state, quarvex::FileMonitorState monitorstate);
  void SignalFileRemoved(uint64_t token);
  void SignalFileMonitorStateChanged(uint64_t token, quarvex::FileMonitorState monitorstate);
  void SignalFileStateChanged(uint64_t token, quarvex::FileState state);
  // The three motion search signals are tied together by `token` alone. Each receiver sees the
  // events of all searches that this connection reports, so it has to compare the token with that
  // of its own search.
  void SignalFindMotionEnd(uint64_t token, uint64_t ret);
  void SignalFindMotionProgress(uint64_t token, float progress);
  // Results come one interval per signal, so a receiver collects them itself.
  void SignalFindMotionResult(uint64_t token, uint64_t start, uint64_t end);
  void SignalFindObjectEnd(uint64_t token, uint64_t ret);
  void SignalFindObjectProgress(uint64_t token, float progress);
  // Beyond the interval, a result describes one object: its class and id, plus a time and a
  // rectangle for its largest appearance.
  void SignalFindObjectResult(uint64_t token, uint64_t start, uint64_t end, quarvex::ObjectClass objectclass, uint64_t id, uint64_t largesttime, float largestx, float largesty, float largestwidth, float largestheight);
  // Eleven flags come before `recordings` and six after it. They are all bool, so exchanging two
  // of them in an emit or a slot compiles and silently grants or hides the wrong right; keep the
  // order identical in every place.
  void SignalGroupAdded(uint64_t token, const QString& name, const QString& ldapgroupname, bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings, bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio, bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers);
  void SignalGroupChanged(uint64_t token, const QString& name, const QString& ldapgroupname, bool managenodes, bool managedisplays, bool manageeventactions, bool manageusers, bool managerecordings, bool managemaps, bool managemedia, bool managedevice, bool manageplugins, bool reboot, bool allrecordings, const std::vector<uint64_t>& recordings, bool manageio, bool manageshellydevices, bool managertmpoutputs, bool managenetworkinterfaces, bool manageschedules, bool managesmtpservers);
  void SignalGroupRemoved(uint64_t token);
  // The four lists have the same type and differ only by position: recordings, maps, displays,
  // then Shelly devices.
  void SignalGuiOrderChanged(const std::vector<client::GUIORDER>& recordingsorder, const std::vector<client::GUIORDER>& mapsorder, const std::vector<client::GUIORDER>& displaysorder, const std::vector<client::GUIORDER>& shellydevicesorder);
  void SignalHardwareStats(uint64_t time, const std::vector<quarvex::DISKSTAT>& diskstats, double cpuusage, uint64_t totalmemory, uint64_t availablememory, const std::vector<quarvex::GPUSTAT>& gpustats);
  void SignalIOChanged(const QVector<quarvex::IOCHIP>& chips);
  // This signal and the next two pass std::string where most others pass QString. There is no
  // implicit conversion between the two, so a slot that takes a QString cannot be connected
  // directly and the receiver has to convert.
  void SignalIOInputLineStateChanged(const std::string& chipname, unsigned int line, bool value);
  void SignalIOOutputLineStateChanged(const std::string& chipname, unsigned int line, bool value);
  void SignalIOStateChanged(quarvex::IOState state, const std::string& statemessage);
  void SignalLayoutAdded(const quarvex::LAYOUT& layout);
  void SignalLayoutChanged(const quarvex::LAYOUT& layout);
  void SignalLayoutNameChanged(uint64_t token, const QString& name);
  void SignalLayoutRemoved(uint64_t token);
  void SignalLDAPChanged(const quarvex::LDAP_DETAILS& ldap);
  // The position may be none, so test it before reading. An optional keeps that case apart from
  // latitude 0 and longitude 0, which is a real place.
  void SignalLocationChanged(uint64_t time, const boost::optional<quarvex::LATLONG>& latlong);
  void SignalLocationRetentionTimeChanged(uint64_t locationretentiontime);
  void SignalMapAdded(uint64_t token, const QString& name, const QString& location, const QString& imagemd5);
  void SignalMapChanged(uint64_t token, const QString& name, const QString& location, const QString& imagemd5);
  void SignalMapRemoved(uint64_t token);
  void SignalMediaProfileAdded(const QString& token, const QString& name, uint64_t mediavideosourcetoken, uint64_t mediavideoencodertoken);
  void SignalMediaProfileNameChanged(const QString& token, const QString& name);
  void SignalMediaProfileRemoved(const QString& token);
  void SignalMediaVideoEncoderChanged(uint64_t token, const QString& encodingname, uint32_t width, uint32_t height, uint32_t framerate, uint32_t bitrate, const boost::optional<quarvex::H264CONFIGURATION>& h264configuration, const boost::optional<quarvex::MJPGCONFIGURATION>& mjpgconfiguration);
  void SignalQuarvexHTTPPortsChanged(const QVector<uint16_t>& quarvexhttpports);
  void SignalMountPointAdded(uint64_t id, uint64_t parentid, uint64_t majorstdev, uint64_t minorstdev, const QString& path, const QString& type, const QString& source);
  // Repeats the full description of the mount point, unlike the removals that send only a token,
  // so a receiver can report what went away without a lookup.
  void SignalMountPointRemoved(uint64_t id, uint64_t parentid, uint64_t majorstdev, uint64_t minorstdev, const QString& path, const QString& type, const QString& source);
  void SignalMQTTChanged(const QString& hostname, uint16_t port, const QString& username, const QString& password, quarvex::MQTTState state, const QString& statemessage);
  void SignalMQTTStateChanged(quarvex::MQTTState state, const QString& statemessage);
  void SignalNameChanged(const QString& name);
  void SignalNetworkInterfaceAdded(const quarvex::NETWORKINTERFACE& networkinterface);
  void SignalNetworkInterfaceChanged(const quarvex::NETWORKINTERFACE& networkinterface);
  void SignalNetworkInterfaceRemoved(uint64_t token);
  void SignalNodeAdded(uint64_t token, const QString& address, const QString& password, quarvex::NodeState state, const QString& statemessage);
  void SignalNodeRemoved(uint64_t token);
  // No signal reports a changed address or password for a node; after it is added, only its state
  // and the message are updated here, matched by `token`.
  void SignalNodeStateChanged(uint64_t token, quarvex::NodeState state, const QString& statemessage);
  void SignalONVIFUserAdded(uint64_t token, const QString& username, quarvex::ONVIFUserlevel onvifuserlevel);
  // The username is optional here but not in the added signal. None is different from an empty
  // string, so test for it before replacing a stored name.
  void SignalONVIFUserChanged(uint64_t token, const boost::optional<QString>& username, quarvex::ONVIFUserlevel onvifuserlevel);
  void SignalONVIFUserRemoved(uint64_t token);
  void SignalOpenStreetMapBaseUrisChanged(const QVector<QString>& openstreetmapbaseuris);
  void SignalPluginAdded(uint64_t token, const QString& name, bool enabled, const QString& parameters, uint64_t priority, quarvex::PluginState state, const QString& statemessage);
  // The name is left out, so a receiver keeps the one from the added signal and finds its entry by
  // `token`.
  void SignalPluginChanged(uint64_t token, bool enabled, const QString& parameters, uint64_t priority, quarvex::PluginState state, const QString& statemessage);
  void SignalPluginLogMessage(uint64_t plugintoken, uint64_t time, quarvex::Severity severity, const QString& message);
  void SignalPluginRemoved(uint64_t token);
  void SignalPluginStateChanged(uint64_t token, quarvex::PluginState state, const QString& statemessage);
  void SignalGPSDeviceChanged(const QString& gpsdevice);
  void SignalGPSDeviceStateChanged(uint64_t time, quarvex::GPSDeviceState state, const QString& message);
  void SignalReceiverAdded(uint64_t token, quarvex::ReceiverMode mode, const QString& mediauri, bool autocreated, const QString& username, const QString& password, const QVector<QString>& parameters, quarvex::ReceiverState state);
  // Unlike the added signal, this one has no state. A receiver that rebuilds its entry from these
  // arguments must carry the old state over.
  void SignalReceiverChanged(uint64_t token, quarvex::ReceiverMode mode, const QString& mediauri, bool autocreated, const QString& username, const QString& password, const QVector<QString>& parameters);
  void SignalReceiverRemoved(uint64_t token);
  // None means that the recording has no active job. Token 0 should not be used as a substitute,
  // because the optional already tells the two apart.
  void SignalRecordingActiveJobChanged(uint64_t token, const boost::optional<uint64_t>& activejob);
  // Latitude and longitude are separate optionals, so the type allows one without the other and
  // each needs its own test.
  void SignalRecordingAdded(uint64_t nodetoken, uint64_t token, const QString& sourceid, const QString& name, const QString& location, const QString& description, const QString& address, const QString& content, uint64_t retentiontime, bool adaptivestreaming, bool relativelocation, double orientation, const boost::optional<double>& latitude, const boost::optional<double>& longitude, const boost::optional<uint64_t>& activejob, quarvex::RecordingType type);
  void SignalRecordingChanged(uint64_t nodetoken, uint64_t token, const QString& sourceid, const QString& name, const QString& location, const QString& description, const QString& address, const QString& content, uint64_t retentiontime, bool adaptivestreaming, bool relativelocation, double orientation, const boost::optional<double>& latitude, const boost::optional<double>& longitude, const boost::optional<uint64_t>& activejob, quarvex::RecordingType type);
  void SignalRecordingJobLogMessage(uint64_t recordingtoken, uint64_t token, uint64_t time, quarvex::Severity severity, const QString& message);
  void SignalRecordingJobAdded(uint64_t recordingtoken, uint64_t token, const QString& name, bool enabled, uint64_t priority, quarvex::RecordingJobState state);
  // Sends the settings of the job without its state, so the state stored from the added signal
  // must be left alone.
  void SignalRecordingJobChanged(uint64_t recordingtoken, uint64_t token, const QString& name, bool enabled, uint64_t priority);
  void SignalRecordingJobRemoved(uint64_t recordingtoken, uint64_t token);
  void SignalRecordingJobSourceAdded(uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t token, uint64_t receivertoken);
  void SignalRecordingJobSourceRemoved(uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t token);
  void SignalRecordingJobSourceTrackActiveParametersChanged(uint64_t recording, uint64_t recordingjob, uint64_t recordingjobsource, uint64_t recordingjobsourcetrack, const QVector<QString>& activeparameters);
  // The tokens run from the outside in: recording, job, source, then the track of that source.
  // `recordingtrackid` is something else, a 32-bit id of a track in the recording, and must not be
  // compared with the 64-bit `token`.
  void SignalRecordingJobSourceTrackAdded(uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t recordingjobsourcetoken, uint64_t token, uint32_t recordingtrackid, const QVector<QString>& parameters, quarvex::RecordingJobState state, const QString& error, const QVector<QString>& activeparameters);
  void SignalRecordingJobSourceTrackLogMessage(uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t recordingjobsourcetoken, uint64_t token, uint64_t time, quarvex::Severity severity, const QString& message);
  void SignalRecordingJobSourceTrackRemoved(uint64_t recordingtoken, uint64_t recordingjobtoken, uint64_t recordingjobsourcetoken, uint64_t token);
  // Updates state and error only. Active parameters arrive by a signal of their own, so neither
  // signal may clear what the other one delivered.
  void SignalRecordingJobSourceTrackStateChanged(uint64_t recording, uint64_t recordingjob, uint64_t recordingjobsource, uint64_t recordingjobsourcetrack, uint64_t time, quarvex::RecordingJobState state, const QString& error);
  void SignalRecordingRemoved(uint64_t nodetoken, uint64_t token);
  void SignalRecordingLogMessage(uint64_t token, uint64_t time, quarvex::Severity severity, const QString& message);
  void SignalRecordingStatistics(uint64_t time, const std::vector<quarvex::RECORDINGSTATISTICS>& recordingsstatistics);
  void SignalRecordingTrackCodecAdded(uint64_t recordingtoken, uint32_t recordingtrackid, uint64_t id, quarvex::Codec codec, const QString& parameters, uint64_t timestamp);
  void SignalRecordingTrackCodecRemoved(uint64_t recordingtoken, uint32_t recordingtrackid, uint64_t id);
  void SignalRecordingTrackLogMessage(uint64_t recordingtoken, uint32_t id, uint64_t time, quarvex::Severity severity, const QString& message);
  void SignalRTMPOutputAdded(uint64_t token, const QString& name, uint64_t recordingtoken, const QString& rtmpuri, const QString& rtmpkey, quarvex::RTMPOutputState state, const QString& statemessage);
  void SignalRTMPOutputChanged(uint64_t token, const QString& name, uint64_t recordingtoken, const QString& rtmpuri, const QString& rtmpkey, quarvex::RTMPOutputState state, const QString& statemessage);
  void SignalRTMPOutputRemoved(uint64_t token);
  // QVector<bool> stores real bool elements, unlike the packed std::vector<bool>, so references to
  // elements work as usual.
  void SignalScheduleAdded(uint64_t nodetoken, uint64_t scheduletoken, const QString& name, const QVector<bool>& schedule, bool state);
  void SignalScheduleChanged(uint64_t nodetoken, uint64_t scheduletoken, const QString& name, const QVector<bool>& schedule, bool state);
  // The node token is missing here although the added signal has it, so a receiver that groups
  // schedules by node must search by schedule token alone. Removing an SMTP server works the same
  // way.
  void SignalScheduleRemoved(uint64_t token);
  void SignalScheduleStateChanged(uint64_t nodetoken, uint64_t scheduletoken, bool state);
  void SignalServerLogMessage(uint64_t time, quarvex::Severity severity, const QString& message);
  void SignalShellyDeviceAdded(const quarvex::SHELLY_DEVICE& shellydevice);
  void SignalShellyDeviceChanged(const quarvex::SHELLY_DEVICE& shellydevice);
  void SignalShellyDeviceInputStateChanged(uint64_t shellydevicetoken, int id, bool state);
  // Temperature and override are each optional and need a test before reading. `override` is a
  // keyword only in certain positions, so it is legal as a parameter name.
  void SignalShellyDeviceOutputStateChanged(uint64_t shellydevicetoken, int id, bool state, const boost::optional<double>& temperature, const boost::optional<bool>& override);
  void SignalShellyDeviceRemoved(uint64_t shellydevicetoken);
  void SignalShellyDeviceStateChanged(uint64_t shellydevicetoken, bool state);
  void SignalSMTPServerAdded(uint64_t nodetoken, uint64_t token, const QString& name, const QString& host, uint16_t port, const QString& username, const QString& password, const QString& senderemail, const QString& sendername);
  void SignalSMTPServerChanged(uint64_t nodetoken, uint64_t token, const QString& name, const QString& host, uint16_t port, const QString& username, const QString& password, const QString& senderemail, const QString& sendername);
  void SignalSMTPServerRemoved(uint64_t token);
  void SignalSystemTimeChanged();
  void SignalTelegramBotTokenChanged(const QString& telegrambottoken);
  // A track is found by `recordingtoken` and the 32-bit `id`; `token` is a text and not a
  // replacement for either. Several neighbouring parameters share a type, bool or uint32_t, so
  // swapped arguments compile.
  void SignalTrackAdded(uint64_t nodetoken, uint64_t recordingtoken, uint32_t id, const QString& token, quarvex::TrackType tracktype, const QString& description, bool fixedfiles, bool digitalsigning, bool encrypt, uint32_t flushfrequency, bool recordonevent, uint32_t preeventtimerecordonevent, uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files, const std::vector<quarvex::CODECINDEX>& codecindices, const std::vector<client::DATASNAPSHOT>& totaltrackdata);
  void SignalTrackChanged(uint64_t nodetoken, uint64_t recordingtoken, uint32_t id, const QString& token, quarvex::TrackType tracktype, const QString& description, bool fixedfiles, bool digitalsigning, bool encrypt, uint32_t flushfrequency, bool recordonevent, uint32_t preeventtimerecordonevent, uint32_t posteventtimerecordonevent, const std::vector<uint64_t>& files, const std::vector<quarvex::CODECINDEX>& codecindices, const std::vector<client::DATASNAPSHOT>& totaltrackdata);
  // Either bound may be none. Handle that before comparing times, as 0 is an ordinary value of the
  // type.
  void SignalTrackDeleteData(uint64_t recording, uint32_t trackid, const boost::optional<uint64_t>& start, const boost::optional<uint64_t>& end);
  void SignalTrackRemoved(uint64_t nodetoken, uint64_t recordingtoken, uint32_t id);
  void SignalTrackSetData(uint64_t recording, uint32_t trackid, const std::vector<quarvex::INDEX>& indices);
  void SignalUPNPEnabledChanged(bool enabled);
  void SignalUserAdded(uint64_t token, const QString& username, uint64_t group, const QVector<int64_t>& telegramids);
  // Has no username, so the stored one stays. The Telegram ids are signed because group chats
  // there have negative ids; an unsigned copy would turn -5 into a huge positive number.
  void SignalUserChanged(uint64_t token, uint64_t group, const QVector<int64_t>& telegramids);
  void SignalUserDeviceAdded(uint64_t usertoken, const QString& platform, const QString& device, uint64_t lastseen);
  void SignalUserDeviceChanged(uint64_t usertoken, const QString& platform, const QString& device, uint64_t lastseen);
  // A device has no token of its own, so a receiver has to look it up by user token and the texts.
  void SignalUserDeviceRemoved(uint64_t usertoken, const QString& platform, const QString& device, uint64_t lastseen);
  // QImage shares its pixels between copies and may be used outside the GUI thread, so a queued
  // delivery of the picture stays cheap.
  void SignalSendUserMessage(uint64_t time, const QString& message, const QImage& image, quarvex::EventActionInputType origineventtype, uint64_t recordingtoken);
  void SignalUserRemoved(uint64_t token);
  // clang-format on

 private:
  // This field and the next two are const: they can be read from several threads without the
  // mutex, and each reconnect goes to the same place. Talking to another server takes a new
  // object.
  const sock::ProxyParams proxyparams_;
  const QString address_;
  const uint16_t port_;
  // A stream event goes to the first record with its token.
  template <typename Operation, typename... Arguments>
  void ForwardToStream(uint64_t token, Operation operation, Arguments&&... arguments);

  // Guards the open streams; held while SignalDisconnected is emitted and while a stream's
  // callbacks run, so they may call back in on the same thread.
  std::recursive_mutex mutex_;
  // Tokens are not forced to be unique. With records 5, 7, 7 an event for 7 goes to the second
  // entry; once DestroyStream(7) has removed that one, the third receives the events. A callback
  // may add or remove records on the same thread while it runs, which can move the elements, so a
  // reference or iterator into the vector must not be used after a callback returns.
  std::vector<Stream> streams_;
};

}  // namespace client
