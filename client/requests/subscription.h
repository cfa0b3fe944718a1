#pragma once
// Subscription requests narrower than Subscribe. The client keeps no subscription state and
// filters no events: what is subscribed is the caller's to track.
#include <cstdint>
// clang-format off
#define QUARVEX_REQUESTS_SUBSCRIPTION(X) \
  X(SubscribeDiscovery, subscribediscovery, (bool flag), (flag)) \
  X(SubscribeHardwareStats, subscribehardwarestats, (), ()) \
  X(SubscribeRecordingJobLog, subscriberecordingjoblog, (uint64_t recordingtoken), (recordingtoken)) \
  X(SubscribeRecordingJobSourceTrackLog, subscriberecordingjobsourcetracklog, (uint64_t recordingtoken), (recordingtoken)) \
  X(SubscribeRecordingLog, subscriberecordinglog, (uint64_t recordingtoken), (recordingtoken)) \
  X(SubscribeRecordingTrackLog, subscriberecordingtracklog, (uint64_t recordingtoken), (recordingtoken)) \
  X(UnsubscribeDiscovery, unsubscribediscovery, (), ()) \
  X(UnsubscribeHardwareStats, unsubscribehardwarestats, (), ()) \
  X(UnsubscribeRecordingJobLog, unsubscriberecordingjoblog, (uint64_t recordingtoken), (recordingtoken)) \
  X(UnsubscribeRecordingJobSourceTrackLog, unsubscriberecordingjobsourcetracklog, (uint64_t recordingtoken), (recordingtoken)) \
  X(UnsubscribeRecordingLog, unsubscriberecordinglog, (uint64_t recordingtoken), (recordingtoken)) \
  X(UnsubscribeRecordingTrackLog, unsubscriberecordingtracklog, (uint64_t recordingtoken), (recordingtoken)) \
  X(SubscribePluginLog, subscribepluginlog, (uint64_t plugintoken), (plugintoken)) \
  X(UnsubscribePluginLog, unsubscribepluginlog, (uint64_t plugintoken), (plugintoken)) \
  X(SubscribeObjects, subscribeobjects, (), ()) \
  X(SubscribeUserDevices, subscribeuserdevices, (uint64_t token), (token)) \
  X(UnsubscribeUserDevices, unsubscribeuserdevices, (uint64_t token), (token)) \
  X(SubscribeFileStatistics, subscribefilestatistics, (), ()) \
  X(UnsubscribeFileStatistics, unsubscribefilestatistics, (), ())
// clang-format on
