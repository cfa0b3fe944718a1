// Decompress against zlib's own one-shot inflate of the same data (the ratio is printed at
// the end), and AES-256-CBC throughput of Encrypt and Decrypt.
#include "utility/compression.h"
#include "utility/crypto.h"

#include <benchmark/benchmark.h>

#include "bench/time_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Text-like data that packs about as well as a protocol body does.
std::vector<uint8_t> Body(size_t size) {
  std::vector<uint8_t> out(size);
  // The fixed seed makes every call with the same size return the same bytes, so Decompress and
  // the zlib baseline work on identical input.
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245 + 12345;
    // Takes the higher bits, as the low bits of such a generator repeat after short periods. The
    // text has 18 characters, so % 18 never picks its terminating null. The first state is
    // 3554416254; shifted it is 54236, and 54236 % 18 = 2 gives 'c'.
    out[i] = static_cast<uint8_t>("abcdefghij klmnop\n"[(state >> 16) % 18]);
  }
  return out;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& plain) {
  // The worst-case packed size, so compress2 cannot run out of room. compress2 then overwrites
  // `size` with the real length, to which the buffer is cut.
  uLongf size = compressBound(plain.size());
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

void BM_Decompress(benchmark::State& state) {
  const auto plain = Body(static_cast<size_t>(state.range(0)));
  const auto packed = Packed(plain);
  // The zeroed allocator fields make zlib use its default allocator. One stream serves all
  // iterations, so its set-up is not timed, whereas uncompress sets up a stream of its own on each
  // call.
  z_stream stream{};
  inflateInit(&stream);
  std::vector<uint8_t> out;  // reused, as the receive path does
  for (auto _ : state) {
    if (utility::Decompress(stream, packed.data(), packed.size(), out) != 0) {
      state.SkipWithError("Decompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  inflateEnd(&stream);
  // Counts the inflated bytes, not the packed ones, as the baseline does, so the two throughputs
  // can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

// The baseline: zlib's uncompress into a buffer already of the right size.
void BM_ZlibInflate(benchmark::State& state) {
  const auto plain = Body(static_cast<size_t>(state.range(0)));
  const auto packed = Packed(plain);
  std::vector<uint8_t> out(plain.size());
  for (auto _ : state) {
    // Set again each time: uncompress reads it as the room in `out` and overwrites it with the
    // length it produced.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kIv[16] = {};

void BM_Encrypt(benchmark::State& state) {
  const auto plain = Body(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    utility::Encrypt(kKey, kIv, plain.data(), plain.size(), nullptr, 0, nullptr, 0, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void BM_Decrypt(benchmark::State& state) {
  const auto plain = Body(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> cipher, out;
  // Encrypted once, outside the loop, so that only Decrypt is timed; it needs the same key and IV.
  utility::Encrypt(kKey, kIv, plain.data(), plain.size(), nullptr, 0, nullptr, 0, cipher);
  for (auto _ : state) {
    if (utility::Decrypt(kKey, kIv, cipher.data(), cipher.size(), out) != 0) {
      state.SkipWithError("Decrypt failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

// The sizes must match those of BM_ZlibInflate, since PrintRatios pairs the two by the size in
// their names.
BENCHMARK(BM_Decompress)->Arg(4 << 10)->Arg(256 << 10)->Arg(8 << 20);
BENCHMARK(BM_ZlibInflate)->Arg(4 << 10)->Arg(256 << 10)->Arg(8 << 20);
BENCHMARK(BM_Encrypt)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK(BM_Decrypt)->Arg(4 << 10)->Arg(1 << 20);

// Decompress against zlib's own inflate of the same data, per size.
void PrintRatios(const std::map<std::string, double>& times) {
  for (const auto& [name, time] : times) {
    const std::string prefix = "BM_Decompress/";
    if (name.rfind(prefix, 0) != 0) continue;
    // "BM_Decompress/4096" leaves "4096", which leads to "BM_ZlibInflate/4096". A size whose
    // baseline was filtered out or failed gets no line.
    const std::string size = name.substr(prefix.size());
    const auto baseline = times.find("BM_ZlibInflate/" + size);
    if (baseline == times.end() || baseline->second <= 0) continue;
    // Above 1 means that Decompress is slower: 30 us against 20 us prints 1.50.
    std::printf("Decompress / zlib inflate, %s bytes: %.2f\n", size.c_str(), time / baseline->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  quarvex_bench::TimeReporter reporter;
  if (!quarvex_bench::RunBenchmarks(argc, argv, reporter)) return 1;
  PrintRatios(reporter.ns());
  return 0;
}
