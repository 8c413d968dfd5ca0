/*
 * Turns performance-counter readings into seconds and repeated samples into a minimum and a
 * median. MeasureInTurn collects one sample list per workload and hands each to Summarise.
 */
#include "bench/harness.h"

#include <algorithm>

namespace zpBench {

double Now() noexcept
{
    // Read once, as the counter's frequency stays fixed while the system runs.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

Stats Summarise(std::vector<double> samples)
{
    Stats stats;
    stats.runs = samples.size();
    if (samples.empty()) return stats;
    std::sort(samples.begin(), samples.end());
    stats.min = samples.front();
    const size_t middle = samples.size() / 2;
    // An even count has two middle values: 1, 2, 3, 4 gives middle = 2 and (2 + 3) / 2 = 2.5.
    // Three samples give samples[1].
    stats.median = samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    return stats;
}

std::vector<Stats> MeasureInTurn(int runs, const std::vector<Run>& workloads)
{
    std::vector<std::vector<double>> samples(workloads.size());
    for (int round = 0; round < runs; ++round)
        for (size_t w = 0; w < workloads.size(); ++w) samples[w].push_back(workloads[w]());
    std::vector<Stats> result;
    for (auto& s : samples) result.push_back(Summarise(std::move(s)));
    return result;
}

}  // namespace zpBench
