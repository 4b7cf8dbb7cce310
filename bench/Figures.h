// What every benchmark hands to bench/run.sh: one line per figure, with the
// floor it was measured beside in the same run, and a console reporter that
// keeps each benchmark's median (or its one run, in a smoke run).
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
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") mMedians[run.run_name.function_name] = run.GetAdjustedRealTime();
      } else if (!mMedians.count(run.run_name.function_name)) {
        mMedians[run.run_name.function_name] = run.GetAdjustedRealTime();  // one run: its own time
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

 private:
  std::map<std::string, double> mMedians;
};

}  // namespace ondulis::bench
