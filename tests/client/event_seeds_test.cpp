// The fuzz targets' seeds hold one valid frame per event, made from the test bodies: every
// event in the dispatch's corpus, and the stream events in the Qt stream records' corpus too
// (the two targets read the same frames), and in both the stream events in a row as one input.
// With QUARVEX_WRITE_EVENT_SEEDS set the test writes them into the corpora instead of checking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/dispatch_client/event_bodies.h"
#include "support/dispatch_client/stream_bodies.h"

namespace quarvex::client {
namespace {

// One frame of the fuzz targets' input: flags, message number, sequence and body length
// (little-endian), then the body.
std::vector<uint8_t> SeedFrame(uint16_t message, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> frame(7 + body.size());
  frame[1] = static_cast<uint8_t>(message & 0xff);
  frame[2] = static_cast<uint8_t>(message >> 8);
  frame[3] = 1;
  frame[5] = static_cast<uint8_t>(body.size() & 0xff);
  frame[6] = static_cast<uint8_t>(body.size() >> 8);
  std::copy(body.begin(), body.end(), frame.begin() + 7);
  return frame;
}

struct EventSeed {
  std::string name;
  uint16_t number;
  const std::vector<uint8_t>* body;
};

// `event-<number>`, and for a second or later row of one stream event `event-<number>-<k>`.
std::vector<EventSeed> EventSeeds(bool streams_only) {
  std::vector<EventSeed> seeds;
  if (!streams_only) {
    for (const testing::EventBody& event : testing::EventBodies()) {
      seeds.push_back({"event-" + std::to_string(event.number), event.number, &event.body});
    }
  }
  std::map<uint16_t, int> rows;
  for (const testing::StreamBody& event : testing::StreamBodies()) {
    const int k = ++rows[event.number];
    const std::string suffix = k == 1 ? std::string() : "-" + std::to_string(k);
    seeds.push_back({"event-" + std::to_string(event.number) + suffix, event.number, &event.body});
  }
  return seeds;
}

// Each seed one frame, and all stream events in a row as `stream-events`.
void CheckOrWriteEventSeeds(const std::filesystem::path& corpus, const std::vector<EventSeed>& seeds) {
  const bool write = std::getenv("QUARVEX_WRITE_EVENT_SEEDS") != nullptr;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::vector<uint8_t> streams;
  for (const EventSeed& seed : seeds) {
    ASSERT_LT(seed.body->size(), 65536u);
    files.emplace_back(seed.name, SeedFrame(seed.number, *seed.body));
  }
  for (const testing::StreamBody& event : testing::StreamBodies()) {
    const std::vector<uint8_t> frame = SeedFrame(event.number, event.body);
    streams.insert(streams.end(), frame.begin(), frame.end());
  }
  files.emplace_back("stream-events", streams);
  for (const auto& [name, frame] : files) {
    const std::filesystem::path path = corpus / name;
    if (write) {
      std::filesystem::create_directories(corpus);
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

std::filesystem::path EventCorpus(const char* target) {
  const char* source = std::getenv("QUARVEX_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : "") / "fuzz/corpus" / target;
}

TEST(EventSeedsTest, TheDispatchCorpusHoldsOneFramePerEventAsTheBodiesBuildIt) {
  ASSERT_NE(std::getenv("QUARVEX_SOURCE_DIR"), nullptr);
  CheckOrWriteEventSeeds(EventCorpus("client_dispatch_fuzz"), EventSeeds(false));
}

TEST(EventSeedsTest, TheStreamCorpusHoldsTheStreamEventsAsTheBodiesBuildThem) {
  ASSERT_NE(std::getenv("QUARVEX_SOURCE_DIR"), nullptr);
  CheckOrWriteEventSeeds(EventCorpus("qtclient_stream_fuzz"), EventSeeds(true));
}

}  // namespace
}  // namespace quarvex::client
