/*
 * Checks the lookups that pick the monitor's icons, tooltip and autostart value name from a brand
 * number, then loads both icon files from the Qt resources. The first test needs no application;
 * the second sets one up and initialises the resources before it reads an image.
 */
#include "monitor/brand.h"

#include <gtest/gtest.h>

#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <string>

#include "qt_application.h"

namespace {

TEST(BrandTest, ItemsByBrand) {
  struct Case {
    uint16_t brand;
    const char* trayicon;
    const char* tooltip;
    const char* valuename;
    const char* logicon;
  } cases[] = {
      {0, ":/icon.ico", "Quarvex Server Monitor", "quarvexservermonitor", ":/icon.ico"},
      {1, ":/zephrolaneicon.ico", "Zephrolane Server Monitor", "zephrolaneservermonitor", ":/zephrolaneicon.ico"},
      {2, ":/icon.ico", "Quarvex Server Monitor", "quarvexservermonitor", ":/icon.ico"},
      // The log window only takes the edition's icon for 1.
      {3, ":/zephrolaneicon.ico", "Zephrolane Server Monitor", "zephrolaneservermonitor", ":/icon.ico"},
  };
  // Brands 0 and 2 give equal results, while 3 differs from 1 in the log window icon alone.
  for (const auto& c : cases) {
    EXPECT_STREQ(monitor::TrayIconPath(c.brand), c.trayicon) << c.brand;
    EXPECT_STREQ(monitor::TrayToolTip(c.brand), c.tooltip) << c.brand;
    EXPECT_STREQ(monitor::RunValueName(c.brand), c.valuename) << c.brand;
    EXPECT_STREQ(monitor::LogWindowIconPath(c.brand), c.logicon) << c.brand;
  }
}

TEST(BrandTest, BothIconsAreInTheResources) {
  testsupport::App();
  monitor::InitResources();
  for (const char* path : {":/icon.ico", ":/zephrolaneicon.ico"}) {
    // A path that cannot be loaded gives a null image of width 0, so both checks would fail.
    const QImage image(path);
    EXPECT_FALSE(image.isNull()) << path;
    EXPECT_EQ(image.width(), 32) << path;
  }
}

}  // namespace
