#pragma once
// A sampling profiler for one thread of this process: a thread of its own suspends the target
// every millisecond and records where it is: the module of the instruction, and the nearest
// return address into a module of interest found on the stack (a heuristic scan, since frame
// pointers are omitted), so that time spent in the system can be charged to the plug-in's
// code that called it.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "base/unique_any.h"

namespace zpBench {

class Sampler {
public:
    Sampler(DWORD threadId, HMODULE interesting);
    ~Sampler();  // stops sampling
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    void Stop();

    long Samples() const noexcept { return samples_; }
    // Samples by the file name of the module whose code ran ("(no module)" for the rest).
    std::map<std::wstring, long> ByModule() const;
    // Samples by the offsets (from the module's base, for addr2line) of the innermost return
    // addresses into the interesting module's code found on the stack, innermost first (up
    // to kChain of them); most frequent first.
    static constexpr size_t kChain = 4;
    using Chain = std::vector<DWORD>;
    std::vector<std::pair<Chain, long>> ByInterestingChain() const;

private:
    static DWORD WINAPI Main(void* self);
    void Take();

    const DWORD threadId_;
    const HMODULE interesting_;
    BYTE* moduleBase_ = nullptr;
    BYTE* interestingBase_ = nullptr;  // the module's code section
    BYTE* interestingEnd_ = nullptr;
    BaseKF::UniqueHandle target_;
    BaseKF::UniqueHandle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    BaseKF::UniqueHandle sampler_;
    // Written by the sampling thread only until Stop has joined it; read afterwards.
    long samples_ = 0;
    std::map<void*, long> byAllocation_;
    std::map<Chain, long> byChain_;
};

}  // namespace zpBench
