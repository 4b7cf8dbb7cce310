// What every benchmark hands to bench/run.sh: one line per figure, with the
// floor it was measured beside in the same run, and a console reporter that
// keeps each benchmark's median time and counters (or its one run's, in a
// smoke run).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ondulis::bench {

// A figure's goal: at most `limit` times its floor, below `limit` in its own
// unit, or none.
struct Goal {
  enum Kind { kNone, kRatio, kBelow } kind = kNone;
  double limit = 0.0;
};
inline Goal RatioAtMost(double limit) { return {Goal::kRatio, limit}; }
inline Goal Below(double limit) { return {Goal::kBelow, limit}; }

// A figure line: "figure", name, value, unit, floor name, floor value and the
// goal ("ratio<=X", "value<X" or "-"), tab separated. bench/run.sh gathers
// these lines from every benchmark into one table.
inline void PrintFigure(const std::string& name, double value, const char* unit, const std::string& floorName,
                        double floor, Goal goal = {}) {
  char goalText[64] = "-";
  if (goal.kind == Goal::kRatio) std::snprintf(goalText, sizeof goalText, "ratio<=%g", goal.limit);
  if (goal.kind == Goal::kBelow) std::snprintf(goalText, sizeof goalText, "value<%g", goal.limit);
  std::printf("figure\t%s\t%.4g\t%s\t%s\t%.4g\t%s\n", name.c_str(), value, unit, floorName.c_str(), floor, goalText);
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string& name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // One run without repetitions stands for itself.
      if (median || (run.run_type == Run::RT_Iteration && !mMedians.count(name))) {
        mMedians[name] = run.GetAdjustedRealTime();
        for (const auto& [counter, value] : run.counters) mCounters[name][counter] = value.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median real time of the benchmark registered under name, in its time
  // unit; negative when it did not run (filtered out).
  double Median(const std::string& name) const {
    const auto it = mMedians.find(name);
    return it == mMedians.end() ? -1.0 : it->second;
  }
  // The median of a counter that the benchmark set; negative when absent.
  double Counter(const std::string& name, const std::string& counter) const {
    const auto it = mCounters.find(name);
    if (it == mCounters.end()) return -1.0;
    const auto c = it->second.find(counter);
    return c == it->second.end() ? -1.0 : c->second;
  }

 private:
  std::map<std::string, double> mMedians;
  std::map<std::string, std::map<std::string, double>> mCounters;
};

}  // namespace ondulis::bench
