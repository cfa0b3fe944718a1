// The cost of the server events on their way to a Qt program: a mixed stream of log lines,
// recording statistics and hardware statistics dispatched through HandleMessage into
// client::Connection, whose signals are connected to slots that read what they get, beside a
// loop that only verifies the same bodies and reads their values with flatbuffers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <flatbuffers/flatbuffers.h>

#include "bench/time_reporter.h"
#include "client/schema/common_generated.h"
#include "client/schema/hardware_generated.h"
#include "client/schema/recording_logs_generated.h"
#include "client/schema/verify.h"
#include "qtclient/connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kServerLog = 8039;
constexpr uint16_t kRecordingStatistics = 8067;
constexpr uint16_t kHardwareStats = 8011;

struct Frame {
  uint16_t message;
  Bytes bytes;  // a 12-byte header's room, then the body, as a receive buffer holds it
  const uint8_t* Body() const { return bytes.data() + 12; }
  size_t Size() const { return bytes.size() - 12; }
};

Frame MakeFrame(uint16_t message, flatbuffers::FlatBufferBuilder& builder) {
  Frame frame{message, {}};
  // Room first: growing a 12-byte vector inside insert trips a false warning of GCC 12.
  frame.bytes.reserve(12 + builder.GetSize());
  frame.bytes.resize(12);
  frame.bytes.insert(frame.bytes.end(), builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
  return frame;
}

Frame LogFrame(size_t i) {
  flatbuffers::FlatBufferBuilder b;
  const std::string text =
      "Recording " + std::to_string(i) + " switched to its fallback receiver after " + std::string(i % 40, 'x');
  b.Finish(quarvex::CreateLogMessageDirect(b, 1700000000000ull + i, static_cast<uint8_t>(i % 6), text.c_str()));
  return MakeFrame(kServerLog, b);
}

// Ten recordings of four tracks each: what a small server reports every few seconds.
Frame RecordingStatisticsFrame(size_t i) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<quarvex::RecordingStatistics>> recordings;
  for (uint64_t r = 0; r < 10; ++r) {
    std::vector<flatbuffers::Offset<quarvex::RecordingTrackStatistics>> tracks;
    for (uint32_t t = 0; t < 4; ++t) tracks.push_back(quarvex::CreateRecordingTrackStatistics(b, t, i * 1000 + r));
    recordings.push_back(quarvex::CreateRecordingStatisticsDirect(b, r + 1, &tracks));
  }
  b.Finish(quarvex::CreateRecordingsStatisticsDirect(b, 1700000000000ull + i, &recordings));
  return MakeFrame(kRecordingStatistics, b);
}

// Four disks with their SMART attributes and one GPU.
Frame HardwareFrame(size_t i) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<quarvex::DiskStat>> disks;
  for (int d = 0; d < 4; ++d) {
    std::vector<flatbuffers::Offset<quarvex::SmartAttribute>> attributes;
    for (uint16_t a = 0; a < 10; ++a) attributes.push_back(quarvex::CreateSmartAttribute(b, a, 100, 90, 10, i));
    const std::string device = "/dev/sd" + std::string(1, static_cast<char>('a' + d));
    const std::string id = "WDC-WD40EFRX-68N32N0-WD-WCC7K" + std::to_string(d);
    disks.push_back(
        quarvex::CreateDiskStatDirect(b, device.c_str(), 41.5, 1.5e6, 2.5e6, id.c_str(), 1, &attributes));
  }
  std::vector<flatbuffers::Offset<quarvex::GPUStat>> gpus = {
      quarvex::CreateGPUStatDirect(b, "GPU-6f0e0b1c-0000", "NVIDIA T400", 12, 30, 4ull << 30, 1ull << 30, 55)};
  b.Finish(quarvex::CreateHardwareStatsDirect(b, 1700000000000ull + i, &disks, 0.25, 16ull << 30, 8ull << 30, &gpus));
  return MakeFrame(kHardwareStats, b);
}

// Mostly log lines, a statistics report now and then.
const std::vector<Frame>& Frames() {
  static const std::vector<Frame> frames = [] {
    std::vector<Frame> result;
    for (size_t i = 0; i < 64; ++i) {
      if (i % 8 == 3) {
        result.push_back(RecordingStatisticsFrame(i));
      } else if (i % 16 == 7) {
        result.push_back(HardwareFrame(i));
      } else {
        result.push_back(LogFrame(i));
      }
    }
    return result;
  }();
  return frames;
}

class BenchConnection : public client::Connection {
 public:
  using Connection::Connection;
  using Client::HandleMessage;
};

void BM_ConnectionEvents(benchmark::State& state) {
  boost::asio::io_context io;
  auto connection = boost::make_shared<BenchConnection>(io, boost::shared_ptr<std::recursive_mutex>(),
                                                        sock::ProxyParams(), QStringLiteral("127.0.0.1"), 9854);
  uint64_t seen = 0;
  QObject::connect(connection.get(), &client::Connection::SignalServerLogMessage,
                   [&](uint64_t time, quarvex::Severity, const QString& message) { seen += time + message.size(); });
  QObject::connect(connection.get(), &client::Connection::SignalRecordingStatistics,
                   [&](uint64_t, const std::vector<quarvex::RECORDINGSTATISTICS>& statistics) {
                     seen += statistics.size();
                   });
  QObject::connect(connection.get(), &client::Connection::SignalHardwareStats,
                   [&](uint64_t, const std::vector<quarvex::DISKSTAT>& disks, double, uint64_t, uint64_t,
                       const std::vector<quarvex::GPUSTAT>& gpus) { seen += disks.size() + gpus.size(); });
  for (auto _ : state) {
    for (const Frame& frame : Frames()) {
      connection->HandleMessage(false, false, static_cast<quarvex::Message>(frame.message), 0,
                                reinterpret_cast<const char*>(frame.Body()), frame.Size());
    }
  }
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Frames().size()));
}

template <typename Table>
const Table* Verified(const Frame& frame) {
  flatbuffers::Verifier verifier(frame.Body(), frame.Size(), quarvex::schema::VerifierOptions());
  if (!verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(frame.Body());
}

std::string Copy(const flatbuffers::String* text) { return text ? std::string(text->c_str(), text->size()) : ""; }

// The baseline: verify each body in place and copy its values out, without records.
void BM_VerifyAndRead(benchmark::State& state) {
  for (auto _ : state) {
    for (const Frame& frame : Frames()) {
      if (frame.message == kServerLog) {
        const auto* line = Verified<quarvex::LogMessage>(frame);
        if (line == nullptr) continue;
        std::string message = Copy(line->message());
        benchmark::DoNotOptimize(line->time());
        benchmark::DoNotOptimize(message);
      } else if (frame.message == kRecordingStatistics) {
        const auto* table = Verified<quarvex::RecordingsStatistics>(frame);
        if (table == nullptr) continue;
        uint64_t sum = table->time();
        for (const auto* recording : *table->recordingsstatistics()) {
          sum += recording->recordingtoken();
          for (const auto* track : *recording->trackstatistics()) sum += track->id() + track->total();
        }
        benchmark::DoNotOptimize(sum);
      } else {
        const auto* table = Verified<quarvex::HardwareStats>(frame);
        if (table == nullptr) continue;
        uint64_t sum = table->time();
        for (const auto* disk : *table->diskstats()) {
          std::string device = Copy(disk->device());
          std::string id = Copy(disk->id());
          benchmark::DoNotOptimize(device);
          benchmark::DoNotOptimize(id);
          sum += static_cast<uint64_t>(disk->usage() + disk->readspeed() + disk->writespeed());
          for (const auto* attribute : *disk->smartattributes()) sum += attribute->rawvalue() + attribute->value();
        }
        for (const auto* gpu : *table->gpustats()) {
          std::string uuid = Copy(gpu->uuid());
          std::string name = Copy(gpu->name());
          benchmark::DoNotOptimize(uuid);
          benchmark::DoNotOptimize(name);
          sum += gpu->temperature();
        }
        benchmark::DoNotOptimize(sum);
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Frames().size()));
}

BENCHMARK(BM_ConnectionEvents);
BENCHMARK(BM_VerifyAndRead);

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::TimeReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns();
  if (ns.count("BM_ConnectionEvents") && ns.count("BM_VerifyAndRead") && ns.at("BM_ConnectionEvents") > 0) {
    std::printf("events per second into the Qt signals: %.0f\n",
                double(Frames().size()) * 1e9 / ns.at("BM_ConnectionEvents"));
    std::printf("verify-and-read / connection (higher is better, goal >= 0.5): %.2f\n",
                ns.at("BM_VerifyAndRead") / ns.at("BM_ConnectionEvents"));
  }
  return 0;
}
