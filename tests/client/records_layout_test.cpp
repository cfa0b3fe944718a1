/*
 * Checks that location, layout and display records act as independent values. Copies are edited at
 * several depths and the originals read back, while optional positions and unusual state numbers
 * have to come through unaltered.
 */
#include "client/records_layout.h"

#include <gtest/gtest.h>

namespace quarvex {
namespace {

TEST(Location, FromATimeAloneHasNoPosition) {
  const LOCATION alone(42);
  EXPECT_EQ(alone.time, 42u);
  EXPECT_FALSE(alone.latlong);

  // Zero coordinates are a real position, so the optional must be filled, unlike after
  // construction from a time alone.
  const LOCATION atzero(43, LATLONG{0.0, 0.0});
  ASSERT_TRUE(atzero.latlong);
  EXPECT_EQ(atzero.latlong->latitude, 0.0);
  EXPECT_EQ(atzero.latlong->longitude, 0.0);

  const LOCATION copy = atzero;
  EXPECT_TRUE(copy.latlong);
  EXPECT_FALSE(LOCATION().latlong);
}

TEST(Layout, CopiesOfNestedWindowsAreIndependent) {
  const LAYOUTWINDOWITEM item{5, -1, 2, 3, 4, 5};
  LAYOUTWINDOW window{1, true, false, 1, 2, 3, 4, 5, 6, 7, 8, -9, -10, {item}, {item, item}};
  const LAYOUT original{100, 0, "grid", {window}, true};
  LAYOUT copy = original;
  // The three edits touch an item inside a window, a window's own member and the window list, so
  // sharing at any of these levels would show in the original.
  copy.windows[0].items2[1].value1 = 77;
  copy.windows[0].value10 = 0;
  copy.windows.push_back(window);
  EXPECT_EQ(original.windows.size(), 1u);
  EXPECT_EQ(original.windows[0].items2[1].value1, -1);
  EXPECT_EQ(original.windows[0].value10, -10);
}

TEST(Display, CopiesOfLayoutsAndPanesAreIndependent) {
  const DISPLAYLAYOUTPANE pane{1, 0, 0, 640, 480, DisplayLayoutPaneState{2}, "ok", 3, 4, 5};
  const DISPLAY original{9, "hall", "lobby", "10.0.0.2", 0, 77, DisplayConnectionState::Connected, "",
                         {DISPLAYLAYOUT{8, 1, 2, {pane}}}, 8};
  DISPLAY copy = original;
  copy.layouts[0].panes[0].statemessage = "lost";
  EXPECT_EQ(original.layouts[0].panes[0].statemessage, "ok");
  EXPECT_EQ(original.state, DisplayConnectionState::Connected);
}

TEST(Display, StateOutsideTheNamedValuesIsCarried) {
  DISPLAY display;
  EXPECT_EQ(display.state, DisplayConnectionState::Disconnected);
  // The number 7 must survive the copy without being mapped to a named state.
  display.state = DisplayConnectionState{7};
  EXPECT_EQ(static_cast<uint16_t>(DISPLAY(display).state), 7);
}

}  // namespace
}  // namespace quarvex
