// Request rows: the narrower subscriptions. A token of 0 (a false flag) is an empty table,
// never the header alone.
#include <cstdint>
#include <string>

#include "client/schema/receivers_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/users_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

// All eight bytes differ and none is zero, so a token cut to 32 bits (0x05060708) or written in
// the wrong byte order cannot compare equal. It also has to stay nonzero, or the field would be
// left out and voffset 4 would be missing.
constexpr uint64_t kToken = 0x0102030405060708;

// One token at voffset 4, read back through `field`; with token 0 the table is empty.
template <typename Table, auto field>
RequestRow TokenRow(std::string name, uint16_t message, RequestCall call) {
  // The lambda captures nothing: Table and field are template parameters and kToken is a namespace
  // constant. The parentheses around the ->* expression are required, because a call binds tighter
  // than ->* does.
  return {std::move(name), message, std::move(call), VerifierOf<Table>(), {4},
          [](const uint8_t* body) { EXPECT_EQ((Root<Table>(body)->*field)(), kToken); }};
}
template <typename Table>
RequestRow EmptyTableRow(std::string name, uint16_t message, RequestCall call) {
  // The verifier is still passed, since a body must arrive and hold a valid table even though no
  // field is set. The value check is left out because there is nothing to read back.
  return {std::move(name), message, std::move(call), VerifierOf<Table>(), {}};
}

// One use expands to two array elements, so a single entry adds both the kToken row and the zero
// row. The name is built by joining string literals: SubscribeRecordingLog gives
// "SubscribeRecordingLog" and "SubscribeRecordingLogZero". The expansion ends without a comma, so
// the table has to supply one after each use.
#define QUARVEX_TOKEN_ROWS(Operation, message, Table, field)                                                 \
  TokenRow<quarvex::Table, &quarvex::Table::field>(#Operation, message, QUARVEX_REQUEST_CALL(Operation, kToken)), \
      EmptyTableRow<quarvex::Table>(#Operation "Zero", message, QUARVEX_REQUEST_CALL(Operation, 0))

// A nullptr verifier with an empty list marks a request that takes no arguments and sends no body,
// which is not the same as EmptyTableRow, where a table without fields is sent. Discovery is
// written out by hand because its field is a flag and cannot be compared with kToken.
const RequestRow kSubscriptionRows[] = {
    {"SubscribeDiscovery", 38, QUARVEX_REQUEST_CALL(SubscribeDiscovery, true),
     VerifierOf<quarvex::SubscribeDiscoveryRequest>(), {4},
     [](const uint8_t* body) { EXPECT_TRUE(Root<quarvex::SubscribeDiscoveryRequest>(body)->discoveryflag()); }},
    EmptyTableRow<quarvex::SubscribeDiscoveryRequest>("SubscribeDiscoveryFalse", 38,
                                                      QUARVEX_REQUEST_CALL(SubscribeDiscovery, false)),
    {"SubscribeHardwareStats", 39, QUARVEX_REQUEST_CALL(SubscribeHardwareStats), nullptr, {}},
    {"UnsubscribeDiscovery", 45, QUARVEX_REQUEST_CALL(UnsubscribeDiscovery), nullptr, {}},
    {"UnsubscribeHardwareStats", 46, QUARVEX_REQUEST_CALL(UnsubscribeHardwareStats), nullptr, {}},
    {"SubscribeObjects", 84, QUARVEX_REQUEST_CALL(SubscribeObjects), nullptr, {}},
    {"SubscribeFileStatistics", 113, QUARVEX_REQUEST_CALL(SubscribeFileStatistics), nullptr, {}},
    {"UnsubscribeFileStatistics", 114, QUARVEX_REQUEST_CALL(UnsubscribeFileStatistics), nullptr, {}},
    QUARVEX_TOKEN_ROWS(SubscribeRecordingJobLog, 40, SubscribeRecordingJobLogRequest, recordingtoken),
    QUARVEX_TOKEN_ROWS(SubscribeRecordingJobSourceTrackLog, 41, SubscribeRecordingJobSourceTrackLogRequest,
                       recordingtoken),
    QUARVEX_TOKEN_ROWS(SubscribeRecordingLog, 42, SubscribeRecordingLogRequest, recordingtoken),
    QUARVEX_TOKEN_ROWS(SubscribeRecordingTrackLog, 43, SubscribeRecordingTrackLogRequest, recordingtoken),
    QUARVEX_TOKEN_ROWS(UnsubscribeRecordingJobLog, 47, UnsubscribeRecordingJobLogRequest, recordingtoken),
    QUARVEX_TOKEN_ROWS(UnsubscribeRecordingJobSourceTrackLog, 48, UnsubscribeRecordingJobSourceTrackLogRequest,
                       recordingtoken),
    QUARVEX_TOKEN_ROWS(UnsubscribeRecordingLog, 49, UnsubscribeRecordingLogRequest, recordingtoken),
    QUARVEX_TOKEN_ROWS(UnsubscribeRecordingTrackLog, 50, UnsubscribeRecordingTrackLogRequest, recordingtoken),
    QUARVEX_TOKEN_ROWS(SubscribePluginLog, 82, SubscribePluginLogRequest, token),
    QUARVEX_TOKEN_ROWS(UnsubscribePluginLog, 83, UnsubscribePluginLogRequest, token),
    QUARVEX_TOKEN_ROWS(SubscribeUserDevices, 90, SubscribeUserDevicesRequest, usertoken),
    QUARVEX_TOKEN_ROWS(UnsubscribeUserDevices, 91, UnsubscribeUserDevicesRequest, usertoken),
};

#undef QUARVEX_TOKEN_ROWS

// The array is only reached through this line, so a new row in kSubscriptionRows is covered but a
// second array would need its own use of the macro.
QUARVEX_REQUEST_ROWS(Subscription, kSubscriptionRows)

}  // namespace
}  // namespace quarvex::client::testing
