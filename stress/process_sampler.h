#pragma once
// The process's private bytes, heap bytes in use, handles and threads, sampled once a second on
// a thread of its own, and the slope of each (least squares, per second) over the samples after
// a warm-up.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "base/unique_any.h"

namespace zpStress {

struct ProcessSample {
    double seconds = 0;
    double privateBytes = 0;
    double heapBytesInUse = 0;
    double handles = 0;
    double threads = 0;
};

struct Slopes {
    size_t samples = 0;  // the samples after the warm-up that the slopes come from
    double privateBytesPerSecond = 0;
    double heapBytesInUsePerSecond = 0;
    double handlesPerSecond = 0;
    double threadsPerSecond = 0;
};

ProcessSample SampleProcess(double seconds);

class ProcessSampler {
public:
    ProcessSampler();
    ~ProcessSampler();
    ProcessSampler(const ProcessSampler&) = delete;
    ProcessSampler& operator=(const ProcessSampler&) = delete;

    // Stops sampling and gives the slopes of the samples from warmUpSeconds on.
    Slopes Finish(double warmUpSeconds);
    ProcessSample Last() const;

private:
    static DWORD WINAPI Main(void* self);

    BaseKF::UniqueHandle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    mutable std::mutex lock_;
    std::vector<ProcessSample> samples_;  // guarded by lock_
    BaseKF::UniqueHandle thread_;
};

}  // namespace zpStress
