/*
 * Feeds base64 parameter sets to the H.265 decoder through Init and checks the extradata it
 * assembles: start-code-prefixed units ordered VPS, SPS, PPS, SEI, whatever their order in the
 * string. Probe adds a view of the strings kept between Init and Reset.
 */
#include "decoder/h265_decoder.h"

#include <gtest/gtest.h>

namespace {

struct Probe : decoder::H265Decoder {
  using H265Decoder::H265Decoder;
  // This order, SPS, PPS, VPS, SEI, differs from the extradata's.
  std::vector<std::string> Strings() const { return {spropsps_, sproppps_, spropvps_, spropsei_}; }
};

TEST(H265Decoder, ExtraDataInTheOrderVpsSpsPpsSei) {
  // base64 of 40 01, 42 01, 44 01 and 4e 01.
  Probe d(nullptr, nullptr, nullptr);
  // The second sprop-sps, AAAA, must be ignored: the first value of a repeated name counts.
  ASSERT_EQ(d.Init(decoder::Parameters("sprop-sei=TgE=;sprop-pps=RAE=;sprop-sps=QgE=;sprop-vps=QAE=;sprop-sps=AAAA")), 0);
  EXPECT_EQ(d.Strings(), (std::vector<std::string>{"QgE=", "RAE=", "QAE=", "TgE="}));
  EXPECT_EQ(d.GetExtraData(),
            (std::vector<uint8_t>{0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1, 0, 0, 0, 1, 0x4e, 1}));
  d.Reset();
  EXPECT_EQ(d.Strings(), (std::vector<std::string>{"", "", "", ""}));
}

// base64 of 40 01, 42 01, 44 01 and 4e 01 as above; a second VPS 40 02 (QAI=) and PPS 44 02
// (RAI=).
TEST(H265Decoder, EverySetOfEachListInOrder) {
  using Bytes = std::vector<uint8_t>;
  const struct {
    const char* fmtp;
    Bytes extradata;
  } cases[] = {
      {"sprop-vps=QAE=,QAI=;sprop-pps=RAE=", {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x40, 2, 0, 0, 0, 1, 0x44, 1}},
      {"sprop-pps=RAE=,RAI=;sprop-sps=QgE=;sprop-sei=TgE=,TgE=",
       {0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1, 0, 0, 0, 1, 0x44, 2, 0, 0, 0, 1, 0x4e, 1, 0, 0, 0, 1, 0x4e, 1}},
      // Parts that decode to nothing are left out; the rest of the list stays.
      {"sprop-vps=@@@@,,QAE=,;sprop-sps=QgE", {0, 0, 0, 1, 0x40, 1}},
      {"Sprop-VPS=QAE=;SPROP-SPS=QgE=;sprop-Pps=RAE=",
       {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1}},
  };
  for (const auto& c : cases) {
    // A new decoder for each case keeps sets from an earlier string out of the result.
    Probe d(nullptr, nullptr, nullptr);
    // Init succeeds even where parts of a list do not decode.
    ASSERT_EQ(d.Init(decoder::Parameters(c.fmtp)), 0) << c.fmtp;
    EXPECT_EQ(d.GetExtraData(), c.extradata) << c.fmtp;
  }
}

}  // namespace
