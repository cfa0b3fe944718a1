// Depacketising against memcpy of the same bytes, decoding against FFmpeg's own
// avcodec_send_packet / avcodec_receive_frame loop on the same stream, and conversion to BGR
// against decoding; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/time_reporter.h"
#include "decoder/annexb.h"
#include "decoder/h264_decoder.h"
#include "decoder/media_fixture.h"

namespace {

using decoder_test::Bytes;

// A 640 x 360 clip of 24 frames: key frames well above the MTU, so fragmentation dominates.
const decoder_test::Clip& Clip264() {
  static const auto clip = decoder_test::Encode({.encoder = "libx264", .width = 640, .height = 360, .frames = 24, .quality = 20});
  return clip;
}

const std::vector<decoder_test::Packetised>& Rtp264() {
  static const auto rtp = [] {
    std::vector<decoder_test::Packetised> out;
    for (const auto& p : Clip264().packets) out.push_back(decoder_test::PacketiseH264(p));
    return out;
  }();
  return rtp;
}

const std::vector<decoder_test::Packetised>& Rtp265() {
  static const auto rtp = [] {
    const auto clip = decoder_test::Encode({.encoder = "libx265", .width = 640, .height = 360, .frames = 12, .quality = 20});
    std::vector<decoder_test::Packetised> out;
    for (const auto& p : clip.packets) out.push_back(decoder_test::PacketiseH265(p, false));
    return out;
  }();
  return rtp;
}

int64_t PayloadBytes(const std::vector<decoder_test::Packetised>& rtp) {
  int64_t n = 0;
  for (const auto& r : rtp) n += static_cast<int64_t>(r.payload.size());
  return n;
}

void BM_H264ToAnnexB(benchmark::State& state) {
  const auto& rtp = Rtp264();
  Bytes out;
  for (auto _ : state) {
    for (const auto& r : rtp) {
      if (decoder::H264ToAnnexB(r.offsets.data(), r.offsets.size(), r.payload.data(), r.payload.size(), out) != 0) {
        state.SkipWithError("H264ToAnnexB failed");
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * PayloadBytes(rtp));
}

void BM_H265ToAnnexB(benchmark::State& state) {
  const auto& rtp = Rtp265();
  Bytes out;
  for (auto _ : state) {
    for (const auto& r : rtp) {
      if (decoder::H265ToAnnexB(false, r.offsets.data(), r.offsets.size(), r.payload.data(), r.payload.size(), out) != 0) {
        state.SkipWithError("H265ToAnnexB failed");
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * PayloadBytes(rtp));
}

// The baseline: copying the same payloads into a reused buffer.
template <const std::vector<decoder_test::Packetised>& (*Rtp)()>
void BM_Memcpy(benchmark::State& state) {
  const auto& rtp = Rtp();
  Bytes out;
  for (auto _ : state) {
    for (const auto& r : rtp) {
      out.resize(r.payload.size());
      std::memcpy(out.data(), r.payload.data(), r.payload.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * PayloadBytes(rtp));
}

// One pass over the whole clip per iteration; it starts with a key frame, so a pass after the
// last frame decodes like a new stream.
void BM_Decode(benchmark::State& state) {
  decoder::H264Decoder d(nullptr, nullptr, nullptr);
  if (d.Init(decoder::Parameters()) != 0) state.SkipWithError("Init failed");
  decoder::FRAME frame;
  for (auto _ : state) {
    for (const auto& p : Clip264().packets) {
      if (d.Decode(p.data(), static_cast<int>(p.size()), frame) > 2) state.SkipWithError("Decode failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Clip264().packets.size()));
}

// The baseline: FFmpeg's own loop with the same settings, the packets padded once up front.
void BM_FFmpegLoop(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_decoder_by_name("h264");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->thread_count = 1;
  avcodec_open2(context, codec, nullptr);
  std::vector<Bytes> padded;
  for (const auto& p : Clip264().packets) {
    padded.emplace_back(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.back().data(), p.data(), p.size());
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    for (size_t i = 0; i < padded.size(); ++i) {
      packet->data = padded[i].data();
      packet->size = static_cast<int>(Clip264().packets[i].size());
      if (avcodec_send_packet(context, packet) < 0) state.SkipWithError("send_packet failed");
      while (avcodec_receive_frame(context, frame) >= 0) benchmark::DoNotOptimize(frame->data[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(padded.size()));
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}

// Conversion of one decoded 640 x 360 frame to BGR at its own size and at half size.
void BM_ToMat(benchmark::State& state) {
  decoder::H264Decoder d(nullptr, nullptr, nullptr);
  d.Init(decoder::Parameters());
  decoder::FRAME frame;
  const auto& p = Clip264().packets[0];
  if (d.Decode(p.data(), static_cast<int>(p.size()), frame) != 0) state.SkipWithError("no picture");
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  cv::Mat out;
  for (auto _ : state) {
    frame.ToMat(width, height, out);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_H264ToAnnexB);
BENCHMARK(BM_Memcpy<Rtp264>)->Name("BM_Memcpy264");
BENCHMARK(BM_H265ToAnnexB);
BENCHMARK(BM_Memcpy<Rtp265>)->Name("BM_Memcpy265");
BENCHMARK(BM_Decode);
BENCHMARK(BM_FFmpegLoop);
BENCHMARK(BM_ToMat)->Args({640, 360})->Args({320, 180});

// Keeps every repetition's real and CPU time per iteration by full name. With repetitions run
// in random order the ratios come from the medians and from the minimums of the same
// benchmarks, so that a burst of load on a shared machine weighs on both sides alike.
class RepetitionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      real_[run.run_name.str()].push_back(run.GetAdjustedRealTime());
      cpu_[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
    }
  }
  using Times = std::map<std::string, std::vector<double>>;
  const Times& real() const { return real_; }
  const Times& cpu() const { return cpu_; }

 private:
  Times real_, cpu_;
};

// Each ratio by the medians of the repetitions and by their minimums.
void PrintRatios(const RepetitionReporter::Times& times) {
  std::map<std::string, double> median, minimum;
  size_t repetitions = 0;
  for (const auto& [name, v] : times) {
    if (v.empty()) continue;
    median[name] = quarvex_bench::Median(v);
    minimum[name] = *std::min_element(v.begin(), v.end());
    repetitions = std::max(repetitions, v.size());
  }
  const auto ratio = [&](const char* what, const char* a, const char* b, bool inverse, double scale) {
    double r[2] = {0, 0};
    int i = 0;
    for (const auto* t : {&median, &minimum}) {
      const auto x = t->find(a), y = t->find(b);
      if (x == t->end() || y == t->end() || x->second <= 0 || y->second <= 0) return;
      r[i++] = (inverse ? y->second / x->second : x->second / y->second) * scale;
    }
    std::printf("%s: %.2f (medians), %.2f (minimums) of %zu repetitions\n", what, r[0], r[1], repetitions);
  };
  // Throughput ratios: time of the baseline over time of ours, on the same bytes or frames.
  ratio("H264ToAnnexB MB/s / memcpy MB/s (goal >= 0.5)", "BM_H264ToAnnexB", "BM_Memcpy264", true, 1);
  ratio("H265ToAnnexB MB/s / memcpy MB/s (goal >= 0.5)", "BM_H265ToAnnexB", "BM_Memcpy265", true, 1);
  ratio("Decode frames/s / FFmpeg loop frames/s (goal >= 0.95)", "BM_Decode", "BM_FFmpegLoop", true, 1);
  // BM_Decode's iteration is the whole clip.
  const double frames = static_cast<double>(Clip264().packets.size());
  ratio("ToMat 640x360 time / decode time per frame (goal <= 0.5)", "BM_ToMat/640/360", "BM_Decode", false, frames);
  ratio("ToMat 320x180 time / decode time per frame", "BM_ToMat/320/180", "BM_Decode", false, frames);
}

}  // namespace

int main(int argc, char** argv) {
  decoder_test::QuietFFmpeg();
  // Unless the command line says otherwise: five repetitions of each, in random order.
  std::vector<char*> args(argv, argv + argc);
  const auto given = [&](const char* flag) {
    return std::any_of(args.begin() + 1, args.end(), [&](const char* a) { return std::strstr(a, flag) != nullptr; });
  };
  std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) args.insert(args.begin() + 1, interleaving.data());
  RepetitionReporter reporter;
  if (!quarvex_bench::RunBenchmarks(static_cast<int>(args.size()), args.data(), reporter)) return 1;
  std::printf("By wall time:\n");
  PrintRatios(reporter.real());
  std::printf("By CPU time:\n");
  PrintRatios(reporter.cpu());
  return 0;
}
