#pragma once
// The console report, plus each benchmark's real time per iteration kept by name, so that a
// benchmark can print its ratio against the baseline measured in the same run.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace quarvex_bench {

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

// Runs the benchmarks the command line selects, reporting through `reporter`; false when the
// command line holds arguments the library does not know.
inline bool RunBenchmarks(int argc, char** argv, TimeReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace quarvex_bench
