/*
 * Checks that the media and hardware-statistics records behave as plain values: optional members
 * start absent, lists start empty, and a copy shares nothing with its source. The tests build
 * records directly, copy them, and read the source again after changing the copy. No client or
 * connection is involved.
 */
#include "client/records_media.h"

#include <gtest/gtest.h>

namespace quarvex {
namespace {

TEST(MediaVideoEncoderOptions, DefaultsAreEmptyAndCopiesKeepPresence) {
  const MEDIAVIDEOENCODEROPTIONS none;
  EXPECT_FALSE(none.options1 || none.range1 || none.options2 || none.range2 || none.options3 || none.range3);

  MEDIAVIDEOENCODEROPTIONS some;
  some.options2 = MEDIACODECOPTIONS{};  // present, all zero
  some.range3 = MEDIARANGE{1, 2, 3};
  const MEDIAVIDEOSOURCE source{1, 2, "src", {}, some, {}};
  MEDIAVIDEOSOURCE copy = source;
  EXPECT_FALSE(copy.options.options1);
  ASSERT_TRUE(copy.options.options2);
  EXPECT_TRUE(copy.options.options2->list1.empty());
  ASSERT_TRUE(copy.options.range3);
  // The optional must own its range: writing 9 through the copy has to leave the source's 2 in
  // place.
  copy.options.range3->value2 = 9;
  EXPECT_EQ(source.options.range3->value2, 2);
}

TEST(MediaVideoEncoder, ConfigurationsAreEmptyUntilSet) {
  MEDIAVIDEOENCODER encoder{1, "H264", 1920, 1080, 25, 4000, {}, {}};
  EXPECT_FALSE(encoder.h264configuration);
  EXPECT_FALSE(encoder.mjpgconfiguration);
  // A configuration of zeros still counts as set, so presence can't be judged from the values.
  encoder.h264configuration = H264CONFIGURATION{};
  const MEDIAVIDEOENCODER copy = encoder;
  ASSERT_TRUE(copy.h264configuration);
  EXPECT_EQ(copy.h264configuration->value4, 0);
  EXPECT_FALSE(copy.mjpgconfiguration);
}

TEST(HardwareStats, CopiesOfDisksAndAttributesAreIndependent) {
  const DISKSTAT disk{"sda", "/dev/sda", 1.0, 2.0, 3.0, SmartStatus{1}, {DISKSTATATTRIBUTE{5, 1, 2, 3, 4}}};
  // Brace initialisation rejects narrowing, so the -1 compiles only while the GPU's value5 can
  // hold negatives.
  const HARDWARESTATS original{100, {disk}, 12.5, 1000, 500, {GPUSTAT{"gpu", "drv", 1, 2, 3, 4, -1}}};
  HARDWARESTATS copy = original;
  copy.diskstats[0].smartattributes[0].value5 = 0;
  copy.gpustats[0].value5 = 7;
  EXPECT_EQ(original.diskstats[0].smartattributes[0].value5, 4u);
  EXPECT_EQ(original.gpustats[0].value5, -1);
  const HARDWARESTATS zero;
  EXPECT_EQ(zero.time, 0u);
  EXPECT_EQ(zero.cpuusage, 0.0);
  EXPECT_TRUE(zero.diskstats.empty() && zero.gpustats.empty());
}

}  // namespace
}  // namespace quarvex
