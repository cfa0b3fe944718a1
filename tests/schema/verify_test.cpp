#include "client/schema/verify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/schema/body_builder.h"
#include "client/schema/common_generated.h"
#include "client/schema/files_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/receivers_generated.h"
#include "client/schema/server_settings_generated.h"
#include "client/schema/tracks_generated.h"
#include "client/schema/users_generated.h"

namespace {

using quarvex::schema::BodyBuilder;
using quarvex::schema::ReadBody;
using quarvex::schema::VerifyBody;
using Bytes = std::vector<uint8_t>;

// The smallest body: root offset 8, an empty vtable {size 4, table size 4} at 4, the table
// at 8 pointing back 4 bytes to it.
const Bytes kEmptyTable = {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0};

void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A body of one table with the vtable at byte 4 and the table at byte 16 (8-aligned), so
// that a field at table offset k sits at absolute offset 16 + k.
Bytes OneTable(std::vector<uint16_t> field_offsets, const Bytes& table_data) {
  const uint16_t vtable_size = uint16_t(4 + 2 * field_offsets.size());
  const uint16_t table_size = uint16_t(4 + table_data.size());
  Bytes b(16, 0);
  PutU32(b, 0, 16);
  std::memcpy(b.data() + 4, &vtable_size, 2);
  std::memcpy(b.data() + 6, &table_size, 2);
  for (size_t i = 0; i < field_offsets.size(); ++i) std::memcpy(b.data() + 8 + 2 * i, &field_offsets[i], 2);
  EXPECT_LE(8u + 2 * field_offsets.size(), 16u) << "vtable overlaps the table";
  Bytes table(4, 0);
  PutU32(table, 0, 16 - 4);  // soffset back to the vtable at 4
  table.insert(table.end(), table_data.begin(), table_data.end());
  b.insert(b.end(), table.begin(), table.end());
  while (b.size() % 4) b.push_back(0);
  return b;
}

TEST(VerifyBody, TwelveByteEmptyTablePassesAndReadsDefaults) {
  ASSERT_TRUE(VerifyBody<quarvex::ErrorResponse>(kEmptyTable));
  const auto* error = ReadBody<quarvex::ErrorResponse>(kEmptyTable);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 0);
  EXPECT_EQ(error->text(), nullptr);

  const auto* line = ReadBody<quarvex::LogMessage>(kEmptyTable);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->time(), 0u);
  EXPECT_EQ(line->severity(), 0);  // Trace
  EXPECT_EQ(line->message(), nullptr);
}

TEST(VerifyBody, BodiesUnderTwelveBytesNeverVerify) {
  for (size_t n = 0; n < kEmptyTable.size(); ++n) {
    const Bytes prefix(kEmptyTable.begin(), kEmptyTable.begin() + n);
    EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(prefix)) << n << " bytes";
  }
  // Consistent offsets do not help: root 4, table at 4 whose vtable overlaps the root offset.
  const Bytes overlapping = {0x04, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(overlapping));
}

TEST(VerifyBody, RootOffsetMustBeNonZeroPositiveAlignedAndInside) {
  struct Case {
    const char* what;
    uint32_t root;
  } cases[] = {
      {"zero", 0}, {"negative", 0xFFFFFFF8}, {"at the end", 12}, {"far beyond", 0x7FFFFFF0}, {"misaligned", 9},
  };
  for (const auto& c : cases) {
    Bytes b = kEmptyTable;
    PutU32(b, 0, c.root);
    EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(b)) << c.what;
  }
}

TEST(VerifyBody, VtableOutsideTheBodyFails) {
  Bytes b = kEmptyTable;
  PutU32(b, 8, 0x100);  // soffset far before the start
  EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(b));
  PutU32(b, 8, uint32_t(-8));  // vtable after the end
  EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(b));
}

TEST(VerifyBody, ScalarsMustBeAligned) {
  // LogMessage.time is 8 bytes: at table offset 8 (absolute 24) it is aligned, at 4 not.
  const Bytes time = {0x15, 0xCD, 0x5B, 0x07, 0, 0, 0, 0};
  Bytes aligned_data(4, 0);
  aligned_data.insert(aligned_data.end(), time.begin(), time.end());
  const Bytes aligned = OneTable({8}, aligned_data);
  const auto* line = ReadBody<quarvex::LogMessage>(aligned);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->time(), 123456789u);

  EXPECT_FALSE(VerifyBody<quarvex::LogMessage>(OneTable({4}, time)));

  // ErrorResponse.code is 2 bytes: an odd offset fails.
  EXPECT_TRUE(VerifyBody<quarvex::ErrorResponse>(OneTable({4}, {0x2A, 0, 0, 0})));
  EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(OneTable({5}, {0, 0x2A, 0, 0})));
}

TEST(VerifyBody, ScalarRunningPastTheEndFails) {
  // time at table offset 8 (absolute 24..32) of a body cut to 28 bytes.
  Bytes b = OneTable({8}, Bytes(12, 0));
  b.resize(b.size() - 4);
  EXPECT_FALSE(VerifyBody<quarvex::LogMessage>(b));
}

TEST(VerifyBody, StringsNeedTheirLengthAndTerminatorInside) {
  // ErrorResponse.text at table offset 4 -> offset 4 -> string at absolute 24.
  const Bytes good = OneTable({0, 4}, {4, 0, 0, 0, 2, 0, 0, 0, 'o', 'k', 0, 0});
  const auto* error = ReadBody<quarvex::ErrorResponse>(good);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text()->str(), "ok");

  Bytes unterminated = good;
  unterminated[16 + 4 + 4 + 4 + 2] = '!';
  EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(unterminated));
  Bytes too_long = good;
  PutU32(too_long, 16 + 8, 1000);
  EXPECT_FALSE(VerifyBody<quarvex::ErrorResponse>(too_long));
}

// A body whose field in vtable slot `slot` (table offset 4, absolute 20) is a one-element
// vector. With no padding its length word sits at 24 and the element at 28, 4 bytes off an
// 8-byte boundary; with 4 bytes of padding the element sits at 32.
Bytes VectorField(uint16_t slot, size_t elements_at_padding, const Bytes& element) {
  std::vector<uint16_t> offsets(slot, 0);
  offsets.push_back(4);
  // The offset word, the padding and the length word, sized at once.
  Bytes data(4 + elements_at_padding + 4, 0);
  data[0] = uint8_t(4 + elements_at_padding);
  data[4 + elements_at_padding] = 1;
  data.insert(data.end(), element.begin(), element.end());
  return OneTable(offsets, data);
}

TEST(VerifyBody, VectorElementsMustBeAligned) {
  const Bytes id = {0x39, 0x30, 0, 0, 0, 0, 0, 0};  // 12345
  // User.telegramids, [long], voffset 10 (slot 3).
  const Bytes aligned = VectorField(3, 4, id);
  const auto* user = ReadBody<quarvex::User>(aligned);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->telegramids()->Get(0), 12345);

  const Bytes off = VectorField(3, 0, id);
  flatbuffers::Verifier plain(off.data(), off.size());
  EXPECT_TRUE(plain.VerifyBuffer<quarvex::User>(nullptr)) << "flatbuffers alone accepts it";
  EXPECT_FALSE(VerifyBody<quarvex::User>(off));

  // TrackSetData.indices, [Index] of 16 bytes aligned to 8, voffset 8 (slot 2).
  Bytes index(16, 0);
  index[0] = 7;
  EXPECT_TRUE(VerifyBody<quarvex::TrackSetData>(VectorField(2, 4, index)));
  EXPECT_FALSE(VerifyBody<quarvex::TrackSetData>(VectorField(2, 0, index)));
}

// A builder pads before a vector's length word only when the vector has elements, so an
// empty list of 8-byte values may end 4 bytes off: with nothing to read it is accepted.
TEST(VerifyBody, EmptyVectorNeedsNoElementAlignment) {
  Bytes empty = VectorField(3, 0, {});
  PutU32(empty, 24, 0);
  const auto* user = ReadBody<quarvex::User>(empty);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->telegramids()->size(), 0u);
  Bytes indices = VectorField(2, 0, {});
  PutU32(indices, 24, 0);
  EXPECT_TRUE(VerifyBody<quarvex::TrackSetData>(indices));
}

// Only tables that can hold vectors of 8-byte elements, directly or in nested tables, get the
// walk over their vectors; a table that can would lose the check if this said no.
TEST(VerifyBody, TablesWithWideVectorsAreTheOnesWalked) {
  const struct {
    const char* name;
    const flatbuffers::TypeTable* type;
    bool wide;
  } cases[] = {
      {"strings and scalars", quarvex::LogMessage::MiniReflectTypeTable(), false},
      {"vectors of tables without wide vectors", quarvex::HardwareStats::MiniReflectTypeTable(), false},
      {"a vector of 8-byte integers", quarvex::UserAdded::MiniReflectTypeTable(), true},
      {"a vector of 16-byte structs", quarvex::TrackSetData::MiniReflectTypeTable(), true},
      {"a wide vector three tables down", quarvex::Node::MiniReflectTypeTable(), true},
      {"a vector of 2-byte integers", quarvex::QuarvexHTTPPortsChanged::MiniReflectTypeTable(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(quarvex::schema::detail::HasWideVectors(c.type), c.wide) << c.name;
}

TEST(VerifyBody, GetFilesResponseRequiresFiles) {
  EXPECT_FALSE(VerifyBody<quarvex::GetFilesResponse>(kEmptyTable));
  // Every other table passes with all fields absent.
  EXPECT_TRUE(VerifyBody<quarvex::File>(kEmptyTable));
  EXPECT_TRUE(VerifyBody<quarvex::GetRootFoldersResponse>(kEmptyTable));

  BodyBuilder builder;
  const auto body = builder.FinishBody(
      quarvex::CreateGetFilesResponse(builder, builder.CreateVector<flatbuffers::Offset<quarvex::File>>({})));
  const auto* response = ReadBody<quarvex::GetFilesResponse>(body);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->files()->size(), 0u);
}

TEST(VerifyBody, AtMostOneMillionTables) {
  // Offsets to one shared table count once per reference: the root plus n elements.
  auto body_with = [](size_t elements) {
    BodyBuilder builder;
    const auto file = quarvex::CreateFile(builder, 1);
    const std::vector<flatbuffers::Offset<quarvex::File>> files(elements, file);
    auto bytes = builder.FinishBody(quarvex::CreateGetFilesResponse(builder, builder.CreateVector(files)));
    return Bytes(bytes.begin(), bytes.end());
  };
  EXPECT_TRUE(VerifyBody<quarvex::GetFilesResponse>(body_with(999999)));
  EXPECT_FALSE(VerifyBody<quarvex::GetFilesResponse>(body_with(1000000)));
}

TEST(BodyBuilder, FinishesWithoutIdentifierOrSizePrefix) {
  BodyBuilder builder;
  const auto text = builder.CreateString("Operation cancelled");
  const auto body = builder.FinishBody(quarvex::CreateErrorResponse(builder, 10, text));
  // The root offset is the first word and points inside; nothing precedes it.
  uint32_t root = 0;
  std::memcpy(&root, body.data(), 4);
  EXPECT_LT(root, body.size());
  EXPECT_EQ(body.size() % 8, 0u);
  const auto* error = ReadBody<quarvex::ErrorResponse>(body);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 10);
  EXPECT_EQ(error->text()->str(), "Operation cancelled");
}

TEST(BodyBuilder, ClearedBuilderBuildsTheSameBytesAsANewOne) {
  auto build = [](BodyBuilder& b) {
    const auto message = b.CreateString("disk full");
    auto bytes = b.FinishBody(quarvex::CreateLogMessage(b, 42, 4, message));
    return Bytes(bytes.begin(), bytes.end());
  };
  BodyBuilder reused;
  const auto big = reused.CreateString(std::string(5000, 'x'));
  reused.FinishBody(quarvex::CreateErrorResponse(reused, 1, big));
  reused.Clear();
  BodyBuilder fresh;
  EXPECT_EQ(build(reused), build(fresh));
}

TEST(BodyBuilder, ScalarEqualToItsDefaultIsLeftOut) {
  BodyBuilder builder;
  const auto body = builder.FinishBody(quarvex::CreateErrorResponse(builder, 0));
  // Root table with an empty vtable: nothing but the 12-byte skeleton (plus alignment).
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(body.data());
  EXPECT_FALSE(table->CheckField(quarvex::ErrorResponse::VT_CODE));
  EXPECT_FALSE(table->CheckField(quarvex::ErrorResponse::VT_TEXT));
}

}  // namespace
