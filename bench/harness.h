#pragma once
// The benchmarks' timing harness: a high-resolution clock, the minimum and median of repeated
// runs, and runs of several workloads taken in turn so that every workload sees the same
// machine state and their ratios hold on a noisy machine.

#include <windows.h>

#include <functional>
#include <vector>

namespace zpBench {

// Seconds on the performance counter.
double Now() noexcept;

struct Stats {
    double min = 0;
    double median = 0;
    size_t runs = 0;
};
Stats Summarise(std::vector<double> samples);

// One run of a workload: does its preparation, then returns the seconds of the part it measures
// (a run times itself, so that preparation and clean-up stay out of the figure).
using Run = std::function<double()>;

// Runs the workloads in turn, runs times over (round r runs workload 0, 1, … once each), and
// summarises each workload's figures.
std::vector<Stats> MeasureInTurn(int runs, const std::vector<Run>& workloads);

// Times body called count times in a row; seconds per call. A template, so that the figure
// of a call of a few nanoseconds carries no indirection of the harness.
template <class Body>
double TimePerCall(int count, Body&& body)
{
    const double start = Now();
    for (int i = 0; i < count; ++i) body();
    return (Now() - start) / count;
}

}  // namespace zpBench
