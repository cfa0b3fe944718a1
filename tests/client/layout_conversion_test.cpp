/*
 * Packs layouts and IO chips into flatbuffer tables, and unpacks layouts again to compare them
 * with what went in. Each test fills a builder, finishes it and reads the table while that builder
 * is still alive. Where it matters whether a field was written at all, the tests compare vtable
 * offsets, which start at 4 and rise by 2 per declared field, because an accessor returns the same
 * value for a missing scalar as for its default. Layouts are tested in both directions, IO chips
 * in the packing direction.
 */
#include "client/layout_conversion.h"

#include <gtest/gtest.h>

#include "client/schema/devices_generated.h"
#include "client/schema/layouts_generated.h"
#include "tests/client/table_fields.h"

namespace quarvex {
namespace {

using quarvex::testing::FinishList;
using quarvex::testing::FinishRoot;
using quarvex::testing::PresentFields;
using Fields = std::vector<uint16_t>;

// Compares member by member, so a failure shows which one differs.
void ExpectItem(const LAYOUTWINDOWITEM& item, const LAYOUTWINDOWITEM& expected) {
  EXPECT_EQ(item.token, expected.token);
  EXPECT_EQ(item.value1, expected.value1);
  EXPECT_EQ(item.value2, expected.value2);
  EXPECT_EQ(item.value3, expected.value3);
  EXPECT_EQ(item.value4, expected.value4);
  EXPECT_EQ(item.value5, expected.value5);
}

// The size assertion keeps the loop from indexing past the end of `expected`. It leaves only this
// helper, so the calling test carries on after a mismatch.
void ExpectItems(const std::vector<LAYOUTWINDOWITEM>& items, const std::vector<LAYOUTWINDOWITEM>& expected) {
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) ExpectItem(items[i], expected[i]);
}

// A fatal assertion cannot be used in a function that returns a value, so a null table is reported
// and an empty layout returned. The builder dies on return, so the result must not point into its
// buffer.
LAYOUT RoundTrip(const LAYOUT& layout) {
  flatbuffers::FlatBufferBuilder builder;
  const Layout* table = FinishRoot(builder, PackLayout(builder, layout));
  EXPECT_NE(table, nullptr);
  return table == nullptr ? LAYOUT{} : UnpackLayout(table);
}

// Offsets 6 and 8 are the name and the window list. Both are written even when empty, so a reader
// gets objects of size 0, not null pointers; the scalars equal their defaults and are left out.
TEST(PackLayout, EmptyLayoutWritesOnlyTheNameAndTheWindowList) {
  flatbuffers::FlatBufferBuilder builder;
  const Layout* table = FinishRoot(builder, PackLayout(builder, LAYOUT{}));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(PresentFields(table), (Fields{6, 8}));
  EXPECT_EQ(table->name()->size(), 0u);
  EXPECT_EQ(table->windows()->size(), 0u);
}

TEST(PackLayout, RoundTripKeepsEveryMemberButTheUncarriedOnes) {
  // Both items carry 7 in value1, so losing it in one list and keeping it in the other shows up
  // below. This one is listed twice to prove that duplicates are kept.
  const LAYOUTWINDOWITEM map{11, 7, 1, 2, 3, -4};
  const LAYOUTWINDOWITEM recording{12, 7, 5, 6, 7, 8};
  const LAYOUTWINDOW first{21, true, false, 1, -2, 3, -4, 5, -6, 7, -8, -9, 10, {map, map}, {recording}};
  const LAYOUTWINDOW second{22, false, true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}};
  // The explicit length 3 is needed because a plain literal would end at the zero byte and give
  // just "a".
  const LAYOUT layout{99, 555, std::string("a\0b", 3), {first, second}, true};

  const LAYOUT back = RoundTrip(layout);
  EXPECT_EQ(back.token, 99u);
  EXPECT_EQ(back.value, 0u) << "the second 64-bit member has no table field";
  EXPECT_EQ(back.name, std::string("a\0b", 3)) << "the name is copied by its stored length";
  EXPECT_TRUE(back.flag);
  ASSERT_EQ(back.windows.size(), 2u);
  const LAYOUTWINDOW& window = back.windows[0];
  EXPECT_EQ(window.token, 21u);
  EXPECT_TRUE(window.flag1);
  EXPECT_FALSE(window.flag2);
  const std::vector<int32_t> values{window.value1, window.value2, window.value3, window.value4, window.value5,
                                    window.value6, window.value7, window.value8, window.value9, window.value10};
  // The ten magnitudes all differ, so two swapped fields would be noticed, and the negative ones
  // show that the sign survives.
  EXPECT_EQ(values, (std::vector<int32_t>{1, -2, 3, -4, 5, -6, 7, -8, -9, 10}));
  // value1 travels only with the items of items2.
  ExpectItems(window.items1, {LAYOUTWINDOWITEM{11, 0, 1, 2, 3, -4}, LAYOUTWINDOWITEM{11, 0, 1, 2, 3, -4}});
  ExpectItems(window.items2, {recording});
  EXPECT_EQ(back.windows[1].token, 22u);
  EXPECT_TRUE(back.windows[1].flag2);
  EXPECT_TRUE(back.windows[1].items1.empty());
  EXPECT_TRUE(back.windows[1].items2.empty());
}

// The same item goes into both lists. Its token 1 takes offset 4 in each table, while the 7
// appears at offset 14 in the recordings entry alone.
TEST(PackLayout, ItemValue1IsWrittenOnlyForTheSecondItemList) {
  const LAYOUTWINDOWITEM item{1, 7, 0, 0, 0, 0};
  LAYOUTWINDOW window;
  window.items1 = {item};
  window.items2 = {item};
  flatbuffers::FlatBufferBuilder builder;
  const Layout* table = FinishRoot(builder, PackLayout(builder, LAYOUT{0, 0, "", {window}, false}));
  ASSERT_NE(table, nullptr);
  const LayoutWindow* written = table->windows()->Get(0);
  EXPECT_EQ(PresentFields(written), (Fields{30, 32})) << "a window of zeros writes only its two lists";
  EXPECT_EQ(PresentFields(written->maps()->Get(0)), (Fields{4}));
  EXPECT_EQ(PresentFields(written->recordings()->Get(0)), (Fields{4, 14}));
  EXPECT_EQ(written->recordings()->Get(0)->trackid(), 7u);
}

TEST(PackLayout, NegativeGridValuesKeepTheirBitPattern) {
  LAYOUTWINDOW window;
  window.value9 = -1;
  flatbuffers::FlatBufferBuilder builder;
  const Layout* table = FinishRoot(builder, PackLayout(builder, LAYOUT{0, 0, "", {window}, false}));
  ASSERT_NE(table, nullptr);
  // The field is unsigned: -1 has all 32 bits set and reads as 4294967295. Unpacking reverses
  // this, which is how -9 survives the round trip above.
  EXPECT_EQ(table->windows()->Get(0)->gridwidth(), 0xFFFFFFFFu);
}

TEST(PackLayouts, OneTablePerLayoutInListOrder) {
  flatbuffers::FlatBufferBuilder builder;
  const auto* list = FinishList(builder, PackLayouts({LAYOUT{1, 0, "one", {}, false}, LAYOUT{2, 0, "two", {}, true}},
                                                     builder));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->Get(0)->name()->str(), "one");
  EXPECT_EQ(list->Get(1)->token(), 2u);
  EXPECT_TRUE(list->Get(1)->hidden());
  // An empty list gives no offsets at all, not one empty table.
  flatbuffers::FlatBufferBuilder empty;
  EXPECT_TRUE(PackLayouts({}, empty).empty());
}

// Tables written by hand, as another writer might send them.
TEST(UnpackLayout, AbsentFieldsReadAsEmptyAndAnyNonZeroBoolIsTrue) {
  flatbuffers::FlatBufferBuilder builder;
  // A window with a grid size but neither item list.
  flatbuffers::uoffset_t start = builder.StartTable();
  // The last argument is the default; AddElement skips a value equal to it, so 4 is really
  // written.
  builder.AddElement<uint32_t>(LayoutWindow::VT_GRIDHEIGHT, 4, 0);
  // The raw byte 2 is stored this way because the generated setter takes a bool and could write
  // only 0 or 1.
  builder.AddElement<uint8_t>(LayoutWindow::VT_MAINWINDOW, 2, 0);
  const flatbuffers::Offset<LayoutWindow> window(builder.EndTable(start));
  // The vector must be complete before the next StartTable, since a builder cannot nest one object
  // inside another.
  const auto windows = builder.CreateVector(std::vector<flatbuffers::Offset<LayoutWindow>>{window});
  start = builder.StartTable();
  builder.AddOffset(Layout::VT_WINDOWS, windows);
  builder.AddElement<uint8_t>(Layout::VT_HIDDEN, 2, 0);
  const Layout* table = FinishRoot(builder, flatbuffers::Offset<Layout>(builder.EndTable(start)));
  ASSERT_NE(table, nullptr);
  const LAYOUT layout = UnpackLayout(table);
  EXPECT_TRUE(layout.flag);
  // The name field is absent, so its accessor gives null, and unpacking has to turn that into an
  // empty string.
  EXPECT_EQ(layout.name, "");
  EXPECT_EQ(layout.token, 0u);
  ASSERT_EQ(layout.windows.size(), 1u);
  EXPECT_TRUE(layout.windows[0].flag1);
  EXPECT_EQ(layout.windows[0].value10, 4);
  EXPECT_TRUE(layout.windows[0].items1.empty());
  EXPECT_TRUE(layout.windows[0].items2.empty());

  flatbuffers::FlatBufferBuilder bare;
  // A table with no fields at all: here even the window list is null, and it must still unpack to
  // an empty list.
  start = bare.StartTable();
  const Layout* empty = FinishRoot(bare, flatbuffers::Offset<Layout>(bare.EndTable(start)));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(UnpackLayout(empty).windows.empty());
}

TEST(PackIOChips, EmptyListGivesNoTables) {
  flatbuffers::FlatBufferBuilder builder;
  EXPECT_TRUE(PackIOChips({}, builder).empty());
}

// The four offsets are the name and the three lists, each present with length 0.
TEST(PackIOChips, ChipWithoutLinesWritesThreeEmptyLists) {
  flatbuffers::FlatBufferBuilder builder;
  const auto* chips = FinishList(builder, PackIOChips({IOCHIP{}}, builder));
  ASSERT_NE(chips, nullptr);
  ASSERT_EQ(chips->size(), 1u);
  EXPECT_EQ(PresentFields(chips->Get(0)), (Fields{4, 6, 8, 10}));
  EXPECT_EQ(chips->Get(0)->lines()->size(), 0u);
  EXPECT_EQ(chips->Get(0)->inputs()->size(), 0u);
  EXPECT_EQ(chips->Get(0)->outputs()->size(), 0u);
}

TEST(PackIOChips, LinesInputsAndOutputsInListOrder) {
  // The first input is -1, -2, 1, 0: three values land at offsets 4, 6 and 8 and the final 0 is
  // left out. The output 5, 3, 0, 1 skips offset 8 instead and fills 4, 6 and 10.
  const IOCHIP first{"gpio0",
                     {IOCHIPLINE{3, "door"}, IOCHIPLINE{-1, ""}},
                     {IOCHIPINPUT{-1, -2, 1, 0}, IOCHIPINPUT{0, 0, 0, 0}},
                     {IOCHIPOUTPUT{5, 3, 0, 1}}};
  const IOCHIP second{"gpio1", {}, {}, {IOCHIPOUTPUT{}}};
  flatbuffers::FlatBufferBuilder builder;
  const auto* chips = FinishList(builder, PackIOChips({first, second}, builder));
  ASSERT_NE(chips, nullptr);
  ASSERT_EQ(chips->size(), 2u);
  const Chip* chip = chips->Get(0);
  EXPECT_EQ(chip->name()->str(), "gpio0");
  ASSERT_EQ(chip->lines()->size(), 2u);
  EXPECT_EQ(chip->lines()->Get(0)->line(), 3u);
  EXPECT_EQ(chip->lines()->Get(0)->name()->str(), "door");
  EXPECT_EQ(chip->lines()->Get(1)->line(), 0xFFFFFFFFu);
  EXPECT_EQ(PresentFields(chip->lines()->Get(1)), (Fields{4, 6})) << "an empty text is written";

  ASSERT_EQ(chip->inputs()->size(), 2u);
  const InputLine* input = chip->inputs()->Get(0);
  EXPECT_EQ(input->line(), 0xFFFFFFFFu);
  // The cast reads the low eight bits as a signed number, so the stored byte 0xFE compares equal
  // to -2.
  EXPECT_EQ(static_cast<int8_t>(input->state()), -2);
  EXPECT_TRUE(input->defaultvalue());
  EXPECT_EQ(PresentFields(input), (Fields{4, 6, 8}));
  // The table itself still exists and keeps its place in the list, even though it is empty.
  EXPECT_EQ(PresentFields(chip->inputs()->Get(1)), Fields{}) << "an input of zeros writes no field";

  ASSERT_EQ(chip->outputs()->size(), 1u);
  EXPECT_EQ(chip->outputs()->Get(0)->line(), 5u);
  EXPECT_EQ(chip->outputs()->Get(0)->state(), 3u);
  EXPECT_EQ(PresentFields(chip->outputs()->Get(0)), (Fields{4, 6, 10}));
  EXPECT_EQ(chips->Get(1)->name()->str(), "gpio1");
  EXPECT_EQ(chips->Get(1)->outputs()->size(), 1u);
}

}  // namespace
}  // namespace quarvex
