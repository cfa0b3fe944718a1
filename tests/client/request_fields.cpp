// The one test over every request row: both overloads of the row's call, each frame checked.
#include "tests/client/request_fields.h"

#include <cstring>
#include <optional>


namespace quarvex::client::testing {

// Walks the raw FlatBuffers layout, so it needs no generated type. It checks no bounds: callers
// verify the body first. The first four bytes locate the root table, and the table begins with a
// signed distance back to its vtable; a table at 16 with distance 12 has its vtable at 4.
std::vector<uint16_t> PresentVoffsets(std::span<const uint8_t> body) {
  auto read16 = [&](size_t at) { return static_cast<uint16_t>(body[at] | (body[at + 1] << 8)); };
  auto read32 = [&](size_t at) {
    uint32_t value;
    std::memcpy(&value, body.data() + at, 4);
    return value;
  };
  const size_t table = read32(0);
  const size_t vtable = table - static_cast<size_t>(static_cast<int32_t>(read32(table)));
  const uint16_t vtablesize = read16(vtable);
  std::vector<uint16_t> present;
  // The first two 16-bit entries are the sizes of the vtable and the table, so fields begin at 4.
  // A vtable of 10 bytes covers 4, 6 and 8; a zero entry means the field is absent.
  for (uint16_t voffset = 4; voffset < vtablesize; voffset += 2) {
    if (read16(vtable + voffset) != 0) present.push_back(voffset);
  }
  return present;
}

std::string RowName(const ::testing::TestParamInfo<RequestRow>& info) { return info.param.name; }

namespace {
// A function-local static is built on first use, so static initialisers in other files can
// register rows in whatever order they run.
std::vector<const RequestRow*>& Registry() {
  static std::vector<const RequestRow*> rows;
  return rows;
}
}  // namespace

const std::vector<const RequestRow*>& RegisteredRows() { return Registry(); }

bool RegisterRows(std::span<const RequestRow> rows) {
  // Only addresses are kept, so the rows must outlive the registry's readers.
  for (const RequestRow& row : rows) Registry().push_back(&row);
  return true;
}

namespace {

TEST_P(RequestFieldsTest, BothOverloadsSendTheRowsFrame) {
  const RequestRow& row = GetParam();
  ASSERT_EQ(Connect(), boost::system::error_code());
  row.call(*client_, false, [](const Error&) {});
  row.call(*client_, true, [](const Error&) {});
  ASSERT_TRUE(server_.WaitForFrameCount(2));
  const std::vector<quarvex::test::Frame> frames = server_.Frames();
  ASSERT_EQ(frames.size(), 2u);
  for (const quarvex::test::Frame& frame : frames) {
    // The future overload is called first, so its frame carries sequence 1.
    SCOPED_TRACE(frame.sequence == 1 ? "future overload" : "callback overload");
    EXPECT_EQ(frame.message, row.message);
    EXPECT_EQ(frame.flags, 0u);
    if (row.verify == nullptr) {
      EXPECT_TRUE(frame.body.empty()) << "a header-only request sent a body";
      continue;
    }
    // An aligned copy, as the server would verify it.
    std::vector<uint64_t> aligned((frame.body.size() + 7) / 8);
    std::memcpy(aligned.data(), frame.body.data(), frame.body.size());
    const std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(aligned.data()), frame.body.size());
    ASSERT_TRUE(row.verify(body));
    EXPECT_EQ(PresentVoffsets(body), row.present);
    if (row.check) row.check(body.data());
  }
  EXPECT_EQ(frames[0].sequence + 1, frames[1].sequence);
}

}  // namespace
}  // namespace quarvex::client::testing
