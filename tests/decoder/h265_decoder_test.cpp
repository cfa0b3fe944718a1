#include "decoder/h265_decoder.h"

#include <gtest/gtest.h>

namespace {

struct Probe : decoder::H265Decoder {
  using H265Decoder::H265Decoder;
  std::vector<std::string> Strings() const { return {spropsps_, sproppps_, spropvps_, spropsei_}; }
};

TEST(H265Decoder, ExtraDataInTheOrderVpsSpsPpsSei) {
  // base64 of 40 01, 42 01, 44 01 and 4e 01.
  Probe d(nullptr, nullptr, nullptr);
  ASSERT_EQ(d.Init(decoder::Parameters("sprop-sei=TgE=;sprop-pps=RAE=;sprop-sps=QgE=;sprop-vps=QAE=;sprop-sps=AAAA")), 0);
  EXPECT_EQ(d.Strings(), (std::vector<std::string>{"QgE=", "RAE=", "QAE=", "TgE="}));
  EXPECT_EQ(d.GetExtraData(),
            (std::vector<uint8_t>{0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1, 0, 0, 0, 1, 0x4e, 1}));
  d.Reset();
  EXPECT_EQ(d.Strings(), (std::vector<std::string>{"", "", "", ""}));
}

TEST(H265Decoder, ListsInOneValueAreNotSplit) {
  Probe d(nullptr, nullptr, nullptr);
  // "QAE=,QgE=" is no base64 text as a whole, so it contributes nothing.
  ASSERT_EQ(d.Init(decoder::Parameters("sprop-vps=QAE=,QgE=;sprop-pps=RAE=")), 0);
  EXPECT_EQ(d.GetExtraData(), (std::vector<uint8_t>{0, 0, 0, 1, 0x44, 1}));
}

}  // namespace
