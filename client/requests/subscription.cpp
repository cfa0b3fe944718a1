// Subscription requests. A token of 0 (or a false flag) still sends a body: an empty table,
// never the header alone.
#include "client/client.h"
#include "client/requests/send_builders.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/users_generated.h"

namespace quarvex::client {

// Defines the senders that start and stop the narrower event feeds. Requests that take an argument
// go through QUARVEX_SEND_CREATED, which is given the parameter list and the names to pass on;
// requests without one go through QUARVEX_SEND_HEADER_ONLY. The choice has to match the entry in
// QUARVEX_REQUESTS_SUBSCRIPTION, where an empty () () pair marks a request without arguments. A
// feed opened for one token is closed with an Unsubscribe request that takes a token too, while
// the discovery, hardware and file statistics feeds are closed without naming anything.
// SubscribeObjects has no Unsubscribe partner in the list.
QUARVEX_DEFINE_REQUEST_OPERATIONS(QUARVEX_REQUESTS_SUBSCRIPTION)

// clang-format off
QUARVEX_SEND_CREATED(SubscribeDiscovery, subscribediscovery, (bool flag), (flag))
QUARVEX_SEND_HEADER_ONLY(SubscribeHardwareStats, subscribehardwarestats)
QUARVEX_SEND_CREATED(SubscribeRecordingJobLog, subscriberecordingjoblog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(SubscribeRecordingJobSourceTrackLog, subscriberecordingjobsourcetracklog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(SubscribeRecordingLog, subscriberecordinglog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(SubscribeRecordingTrackLog, subscriberecordingtracklog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_HEADER_ONLY(UnsubscribeDiscovery, unsubscribediscovery)
QUARVEX_SEND_HEADER_ONLY(UnsubscribeHardwareStats, unsubscribehardwarestats)
QUARVEX_SEND_CREATED(UnsubscribeRecordingJobLog, unsubscriberecordingjoblog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(UnsubscribeRecordingJobSourceTrackLog, unsubscriberecordingjobsourcetracklog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(UnsubscribeRecordingLog, unsubscriberecordinglog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(UnsubscribeRecordingTrackLog, unsubscriberecordingtracklog, (uint64_t recordingtoken), (recordingtoken))
QUARVEX_SEND_CREATED(SubscribePluginLog, subscribepluginlog, (uint64_t plugintoken), (plugintoken))
QUARVEX_SEND_CREATED(UnsubscribePluginLog, unsubscribepluginlog, (uint64_t plugintoken), (plugintoken))
QUARVEX_SEND_HEADER_ONLY(SubscribeObjects, subscribeobjects)
QUARVEX_SEND_CREATED(SubscribeUserDevices, subscribeuserdevices, (uint64_t token), (token))
QUARVEX_SEND_CREATED(UnsubscribeUserDevices, unsubscribeuserdevices, (uint64_t token), (token))
QUARVEX_SEND_HEADER_ONLY(SubscribeFileStatistics, subscribefilestatistics)
QUARVEX_SEND_HEADER_ONLY(UnsubscribeFileStatistics, unsubscribefilestatistics)
// clang-format on

}  // namespace quarvex::client
