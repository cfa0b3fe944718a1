// The exact bytes of the two smallest shapes on the wire: the header alone, and the header
// with an empty table. A header-only request leaves the shared builder alone, so the requests
// on either side of it are whole.
#include <cstdint>
#include <string>
#include <vector>

#include "client/schema/server_settings_generated.h"
#include "tests/client/request_fields.h"

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;

struct WireCase {
  const char* name;
  uint16_t message;
  RequestCall call;
};

const WireCase kHeaderOnly[] = {
    {"GetAuthenticationNonce", 22, QUARVEX_REQUEST_CALL(GetAuthenticationNonce)},
    {"DiscoveryBroadcast", 21, QUARVEX_REQUEST_CALL(DiscoveryBroadcast)},
    {"GetFiles", 23, QUARVEX_REQUEST_CALL(GetFiles)},
    {"GetReceivers", 24, QUARVEX_REQUEST_CALL(GetReceivers)},
    {"GetRecordings", 25, QUARVEX_REQUEST_CALL(GetRecordings)},
    {"GetTime", 26, QUARVEX_REQUEST_CALL(GetTime)},
    {"GetState", 58, QUARVEX_REQUEST_CALL(GetState)},
    {"EnumSerialPorts", 74, QUARVEX_REQUEST_CALL(EnumSerialPorts)},
    {"GetDeviceIdentifier", 108, QUARVEX_REQUEST_CALL(GetDeviceIdentifier)},
    {"SubscribeHardwareStats", 39, QUARVEX_REQUEST_CALL(SubscribeHardwareStats)},
    {"UnsubscribeDiscovery", 45, QUARVEX_REQUEST_CALL(UnsubscribeDiscovery)},
    {"UnsubscribeHardwareStats", 46, QUARVEX_REQUEST_CALL(UnsubscribeHardwareStats)},
    {"SubscribeObjects", 84, QUARVEX_REQUEST_CALL(SubscribeObjects)},
    {"SubscribeFileStatistics", 113, QUARVEX_REQUEST_CALL(SubscribeFileStatistics)},
    {"UnsubscribeFileStatistics", 114, QUARVEX_REQUEST_CALL(UnsubscribeFileStatistics)},
};

// Root offset 8, the vtable {size 4, table size 4}, the table: its offset 4 back to the vtable.
const Bytes kEmptyTable = {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0};

const WireCase kEmptyTables[] = {
    {"Reboot", 85, QUARVEX_REQUEST_CALL(Reboot)},
    {"GetRootFolders", 115, QUARVEX_REQUEST_CALL(GetRootFolders)},
    {"RemoveGroupZero", 30, QUARVEX_REQUEST_CALL(RemoveGroup, 0)},
    {"RemoveRecordingJobSourceZero", 54, QUARVEX_REQUEST_CALL(RemoveRecordingJobSource, 0, 0, 0)},
    {"MountFileZero", 28, QUARVEX_REQUEST_CALL(MountFile, 0)},
    {"SubscribeRecordingLogZero", 42, QUARVEX_REQUEST_CALL(SubscribeRecordingLog, 0)},
    {"UnsubscribeUserDevicesZero", 91, QUARVEX_REQUEST_CALL(UnsubscribeUserDevices, 0)},
    {"SubscribeDiscoveryFalse", 38, QUARVEX_REQUEST_CALL(SubscribeDiscovery, false)},
    {"SetCloudReportingFalse", 103, QUARVEX_REQUEST_CALL(SetCloudReporting, false)},
    {"SetDisplayPaneZero", 101, QUARVEX_REQUEST_CALL(SetDisplayPane, 0, 0, 0, 0, 0, 0)},
    {"ControlStream4Zero", 19, QUARVEX_REQUEST_CALL(ControlStream4, 0, boost::optional<uint64_t>())},
};

constexpr uint16_t kSetName = 56;

// The bytes the client wrote after its upgrade request.
Bytes Wire(const quarvex::test::ConnectionRecord& record) {
  return Bytes(record.received.begin() + static_cast<std::ptrdiff_t>(record.upgrade_request.size()),
               record.received.end());
}

std::string NameIn(const quarvex::test::Frame& frame) {
  flatbuffers::Verifier verifier(frame.body.data(), frame.body.size());
  if (!verifier.VerifyBuffer<quarvex::SetNameRequest>(nullptr)) return "<unreadable>";
  return flatbuffers::GetRoot<quarvex::SetNameRequest>(frame.body.data())->name()->str();
}

// Each header-only request in both forms between two SetName requests: 12 bytes, size 0,
// and the names on either side intact.
TEST_F(ConnectionTest, HeaderOnlyRequestsBetweenOthersAreTwelveBytes) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  size_t frames = 0;
  for (const WireCase& c : kHeaderOnly) {
    for (bool callback : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (callback ? " (callback)" : " (future)"));
      const std::string before = std::string(c.name) + " before";
      const std::string after = std::string(c.name) + " after";
      client_->SetName(before);
      c.call(*client_, callback, [](const Error&) {});
      client_->SetName(after);
      frames += 3;
      ASSERT_TRUE(server_.WaitForFrameCount(frames));
      const std::vector<quarvex::test::Frame> all = server_.Frames();
      const quarvex::test::Frame& first = all[frames - 3];
      const quarvex::test::Frame& middle = all[frames - 2];
      const quarvex::test::Frame& last = all[frames - 1];
      EXPECT_EQ(first.message, kSetName);
      EXPECT_EQ(NameIn(first), before);
      EXPECT_EQ(last.message, kSetName);
      EXPECT_EQ(NameIn(last), after);
      // The middle frame's own bytes on the wire: the header alone.
      const Bytes wire = Wire(server_.Connection(0));
      size_t offset = 0;
      for (size_t i = 0; i < frames - 2; ++i) offset += quarvex::test::kHeaderSize + all[i].body.size();
      ASSERT_GE(wire.size(), offset + 2 * quarvex::test::kHeaderSize);
      EXPECT_EQ(Bytes(wire.begin() + offset, wire.begin() + offset + quarvex::test::kHeaderSize),
                quarvex::test::EncodeHeader(0, 0, c.message, middle.sequence));
      EXPECT_EQ(middle.sequence, first.sequence + 1);
      EXPECT_EQ(last.sequence, middle.sequence + 1);
    }
  }
}

// Zero and false arguments still send a body: the 12-byte empty table, 24 bytes in all.
TEST_F(ConnectionTest, EmptyTablesAreTwentyFourBytes) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  size_t frames = 0;
  size_t offset = 0;
  for (const WireCase& c : kEmptyTables) {
    for (bool callback : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (callback ? " (callback)" : " (future)"));
      c.call(*client_, callback, [](const Error&) {});
      ++frames;
      ASSERT_TRUE(server_.WaitForFrameCount(frames));
      const Bytes wire = Wire(server_.Connection(0));
      ASSERT_GE(wire.size(), offset + 24);
      Bytes expected = quarvex::test::EncodeHeader(12, 0, c.message, static_cast<uint16_t>(frames));
      expected.insert(expected.end(), kEmptyTable.begin(), kEmptyTable.end());
      EXPECT_EQ(quarvex::test::HexDump(Bytes(wire.begin() + offset, wire.begin() + offset + 24)),
                quarvex::test::HexDump(expected));
      offset += 24;
    }
  }
}

}  // namespace
}  // namespace quarvex::client::testing
