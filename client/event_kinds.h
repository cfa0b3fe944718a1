#pragma once
// The server events by message number: X(number, Name), one row per event, in number order.
// The client's callback for an event bears its name, but for two: 8112 Entry102Changed calls
// StatusNotification and 8117 GlobalMessage calls TextNotification. The two events inside the
// response range (117, 118) come first.

// clang-format off
#define QUARVEX_EVENT_KINDS(X) \
  X(117,  ClipAdded) X(118, ClipRemoved) \
  X(8000, ControlStreamEnd) X(8001, DiscoveryHello) X(8002, FileAdded) X(8003, FileRemoved) \
  X(8004, FileMonitorStateChanged) X(8005, FileStateChanged) X(8006, Goodbye) X(8007, GroupAdded) \
  X(8008, GroupChanged) X(8009, GroupRemoved) X(8010, H264Frame) X(8011, HardwareStats) X(8012, JPEGFrame) \
  X(8013, MetadataFrame) X(8014, MPEG4Frame) X(8015, NewCodecIndex) X(8016, ONVIFUserAdded) \
  X(8017, ONVIFUserChanged) X(8018, ONVIFUserRemoved) X(8019, ReceiverAdded) X(8020, ReceiverRemoved) \
  X(8021, ReceiverChanged) X(8022, RecordingActiveJobChanged) X(8023, RecordingAdded) X(8024, RecordingChanged) \
  X(8025, RecordingJobAdded) X(8026, RecordingJobChanged) X(8027, RecordingJobRemoved) \
  X(8028, RecordingJobSourceAdded) X(8029, RecordingJobSourceRemoved) X(8030, RecordingRemoved) \
  X(8031, RecordingJobLogMessage) X(8032, RecordingJobSourceTrackActiveParametersChanged) \
  X(8033, RecordingJobSourceTrackAdded) X(8034, RecordingJobSourceTrackLogMessage) \
  X(8035, RecordingJobSourceTrackRemoved) X(8036, RecordingJobSourceTrackStateChanged) \
  X(8037, RecordingLogMessage) X(8038, RecordingTrackLogMessage) X(8039, ServerLogMessage) X(8040, TrackAdded) \
  X(8041, TrackChanged) X(8042, TrackDeleteData) X(8043, TrackRemoved) X(8044, TrackSetData) X(8045, UserAdded) \
  X(8046, UserChanged) X(8047, UserRemoved) X(8048, MapAdded) X(8049, MapChanged) X(8050, MapRemoved) \
  X(8051, MountPointAdded) X(8052, MountPointRemoved) X(8054, H265Frame) X(8056, NameChanged) \
  X(8057, LocationChanged) X(8058, FindMotionEnd) X(8059, FindMotionResult) X(8060, FindMotionProgress) \
  X(8061, FindObjectEnd) X(8062, FindObjectResult) X(8063, FindObjectProgress) X(8064, RecordingTrackCodecAdded) \
  X(8065, RecordingTrackCodecRemoved) X(8066, ObjectDetectorFrame) X(8067, RecordingStatistics) \
  X(8068, LayoutAdded) X(8069, LayoutChanged) X(8070, LayoutNameChanged) X(8071, LayoutRemoved) \
  X(8072, GuiOrderChanged) X(8073, GPSDeviceChanged) X(8074, GPSDeviceStateChanged) \
  X(8075, LocationRetentionTimeChanged) X(8076, OpenStreetMapBaseUrisChanged) X(8077, ObjectTrackAdded) \
  X(8078, ObjectTrackUpdated) X(8079, ObjectTrackRemoved) X(8080, PluginAdded) X(8081, PluginChanged) \
  X(8082, PluginLogMessage) X(8083, PluginRemoved) X(8084, PluginStateChanged) X(8085, PCMFrame) \
  X(8086, G711Frame) X(8087, DiskStateAdded) X(8088, DiskStateChanged) X(8089, DiskStateRemoved) \
  X(8090, EventActionAdded) X(8091, EventActionChanged) X(8092, EventActionRemoved) X(8093, UserDeviceAdded) \
  X(8094, UserDeviceChanged) X(8095, UserDeviceRemoved) X(8096, MQTTChanged) X(8097, MQTTStateChanged) \
  X(8098, MediaProfileAdded) X(8099, MediaProfileNameChanged) X(8100, MediaProfileRemoved) \
  X(8101, MediaVideoEncoderChanged) X(8105, DisplayAdded) X(8106, DisplayChanged) X(8107, DisplayRemoved) \
  X(8108, DisplayLayoutPaneStateChanged) X(8109, DisplayStateChanged) X(8110, CloudReportingChanged) \
  X(8112, Entry102Changed) X(8113, BookmarkAdded) X(8114, BookmarkChanged) X(8115, BookmarkRemoved) \
  X(8116, APIChanged) X(8117, GlobalMessage) X(8118, LDAPChanged) X(8119, SystemTimeChanged) X(8120, NodeAdded) \
  X(8121, NodeRemoved) X(8122, NodeStateChanged) X(8123, FileStatistics) X(8124, SendUserMessage) \
  X(8125, DVLAAPIKeyChanged) X(8126, QuarvexHTTPPortsChanged) X(8127, UPNPEnabledChanged) X(8128, IOChanged) \
  X(8129, IOStateChanged) X(8130, IOInputLineStateChanged) X(8131, IOOutputLineStateChanged) \
  X(8132, CoralDetectorFrame) X(8133, ShellyDeviceAdded) X(8134, ShellyDeviceRemoved) \
  X(8135, ShellyDeviceStateChanged) X(8136, ShellyDeviceInputStateChanged) X(8137, ShellyDeviceOutputStateChanged) \
  X(8138, RTMPOutputAdded) X(8139, RTMPOutputChanged) X(8140, RTMPOutputRemoved) X(8141, TelegramBotTokenChanged) \
  X(8142, NetworkInterfaceAdded) X(8143, NetworkInterfaceChanged) X(8144, NetworkInterfaceRemoved) \
  X(8145, ScheduleAdded) X(8146, ScheduleChanged) X(8147, ScheduleRemoved) X(8148, ScheduleStateChanged) \
  X(8149, SMTPServerAdded) X(8150, SMTPServerChanged) X(8151, SMTPServerRemoved)
// clang-format on
