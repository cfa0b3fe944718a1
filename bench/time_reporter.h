#pragma once
// The console report, plus each benchmark's real time per iteration kept by name, so that a
// benchmark can print its ratio against the baseline measured in the same run.

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace quarvex_bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  const std::map<std::string, double>& ns() const { return ns_; }

 private:
  std::map<std::string, double> ns_;
};

// Keeps every repetition's real time per iteration by function name (the part of a benchmark's
// name before its arguments), so that a ratio can come from the medians of the repetitions.
// Times are kept in nanoseconds whatever unit a benchmark reports in, so that two benchmarks
// of different units still make a ratio.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ns_[run.run_name.function_name].push_back(ns);
      }
    }
  }
  // 0 when the benchmark did not run.
  double Median(const std::string& name) const {
    const auto it = ns_.find(name);
    return it == ns_.end() || it->second.empty() ? 0 : quarvex_bench::Median(it->second);
  }
  size_t Count(const std::string& name) const {
    const auto it = ns_.find(name);
    return it == ns_.end() ? 0 : it->second.size();
  }
  // Every repetition's time, in the order they ran; empty when the benchmark did not run.
  std::vector<double> Runs(const std::string& name) const {
    const auto it = ns_.find(name);
    return it == ns_.end() ? std::vector<double>{} : it->second;
  }

 private:
  std::map<std::string, std::vector<double>> ns_;
};

// Runs the benchmarks the command line selects, reporting through `reporter`; false when the
// command line holds arguments the library does not know.
inline bool RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace quarvex_bench
