#pragma once
// The workloads. Each adds its rows (and notes on where the time goes) to the report.

#include <cstddef>
#include <string>

#include "bench/engine.h"
#include "bench/report.h"

namespace zpBench {

struct Settings {
    std::wstring productDirectory;  // as the engine installs it (a Windows path)
    size_t small = 1000;   // N of the smaller listing, and of the items of workloads 4 and 5
    size_t large = 10000;  // N of the larger listing and of the memory workload
    int listingRuns = 5;
    int callRuns = 11;
    int callBatch = 500;   // calls per timed run of workloads 3 and 4
    bool profile = false;  // the plug-in's code offsets that the GUI thread's samples fall in, to stderr
};

// Workloads 1 and 2, for full objects and simple elements.
void ListingWorkloads(const Engine& engine, const Settings& settings, Report& report);
// Workload 3, then 5 (which it is compared with).
void ThreadCallAndExistsWorkloads(const Engine& engine, const Settings& settings, Report& report);
// Workload 4.
void DispatchWorkload(const Engine& engine, const Settings& settings, Report& report);
// Workload 6.
void MemoryWorkload(const Engine& engine, const Settings& settings, Report& report);

}  // namespace zpBench
