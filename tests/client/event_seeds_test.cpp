// The dispatch fuzz target's seeds hold one valid frame per event, made from the test bodies.
// With QUARVEX_WRITE_EVENT_SEEDS set the test writes them into the corpus instead of checking.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/dispatch_client/event_bodies.h"

namespace quarvex::client {
namespace {

// One frame of the fuzz target's input: flags, message number, sequence and body length
// (little-endian), then the body.
std::vector<uint8_t> SeedFrame(uint16_t message, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> frame = {0,
                                static_cast<uint8_t>(message & 0xff),
                                static_cast<uint8_t>(message >> 8),
                                1,
                                0,
                                static_cast<uint8_t>(body.size() & 0xff),
                                static_cast<uint8_t>(body.size() >> 8)};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

TEST(EventSeedsTest, TheCorpusHoldsOneFramePerEventAsTheBodiesBuildIt) {
  const char* source = std::getenv("QUARVEX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(source) / "fuzz/corpus/client_dispatch_fuzz";
  const bool write = std::getenv("QUARVEX_WRITE_EVENT_SEEDS") != nullptr;
  for (const testing::EventBody& event : testing::EventBodies()) {
    ASSERT_LT(event.body.size(), 65536u);
    const std::vector<uint8_t> frame = SeedFrame(event.number, event.body);
    const std::filesystem::path path = corpus / ("event-" + std::to_string(event.number));
    if (write) {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(frame.data()),
                                                  static_cast<std::streamsize>(frame.size()));
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, frame) << path;
  }
}

}  // namespace
}  // namespace quarvex::client
