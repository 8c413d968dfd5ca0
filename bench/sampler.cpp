/*
 * Samples another thread of the process by suspending it about once a millisecond, reading its
 * registers and stack, and resuming it. The constructor finds the code range of the interesting
 * module, opens the target and starts the sampling thread, which runs Take until the stop event is
 * set. Take fills the counters without a lock, so the two query methods may be called only once
 * Stop has joined that thread.
 */
#include "bench/sampler.h"

#include <psapi.h>

#include <algorithm>

namespace zpBench {

Sampler::Sampler(DWORD threadId, HMODULE interesting) : threadId_(threadId), interesting_(interesting)
{
    // The module's code section: data pointers on the stack (an IID, a string) point elsewhere.
    if (interesting) {
        auto* base = reinterpret_cast<BYTE*>(interesting);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
            if (section->Characteristics & IMAGE_SCN_CNT_CODE) {
                moduleBase_ = base;
                interestingBase_ = base + section->VirtualAddress;
                interestingEnd_ = interestingBase_ + section->Misc.VirtualSize;
                break;
            }
        }
    }
    // Without a handle to the target no sampling thread starts; Stop then returns at once and the
    // counters stay empty.
    target_.Reset(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId));
    if (target_) sampler_.Reset(CreateThread(nullptr, 0, Main, this, 0, nullptr));
}

Sampler::~Sampler()
{
    Stop();
}

void Sampler::Stop()
{
    if (!sampler_) return;
    SetEvent(stop_.Get());
    WaitForSingleObject(sampler_.Get(), INFINITE);
    sampler_.Reset();
}

// The wait on the stop event is also the clock: a time-out after 1 ms takes a sample, a set event
// ends the loop.
DWORD WINAPI Sampler::Main(void* self)
{
    auto* sampler = static_cast<Sampler*>(self);
    while (WaitForSingleObject(sampler->stop_.Get(), 1) == WAIT_TIMEOUT) sampler->Take();
    return 0;
}

void Sampler::Take()
{
    // Until ResumeThread the target may be holding any lock, the heap's included, so nothing up to
    // there may allocate: the chain is gathered in a fixed array and becomes a vector only after
    // the resume.
    if (SuspendThread(target_.Get()) == static_cast<DWORD>(-1)) return;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    const bool read = GetThreadContext(target_.Get(), &context);
    DWORD chain[kChain] = {};
    size_t length = 0;
    const auto inCode = [&](DWORD address) {
        auto* at = reinterpret_cast<BYTE*>(address);
        return at >= interestingBase_ && at < interestingEnd_;
    };
    if (read && interestingBase_) {
        if (inCode(context.Eip)) chain[length++] = context.Eip;
        // Stack words that point into the module's code, nearest first.
        MEMORY_BASIC_INFORMATION stack = {};
        auto* top = reinterpret_cast<const DWORD*>(context.Esp);
        if (VirtualQuery(top, &stack, sizeof stack)) {
            const auto* end =
                reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(stack.BaseAddress) + stack.RegionSize);
            for (const DWORD* word = top; word < end && word < top + 8192 && length < kChain; ++word)
                if (inCode(*word)) chain[length++] = *word;
        }
    }
    ResumeThread(target_.Get());
    if (!read) return;
    ++samples_;
    MEMORY_BASIC_INFORMATION code = {};
    // For code in a loaded image the allocation base is the module handle, which ByModule relies
    // on.
    void* allocation = VirtualQuery(reinterpret_cast<void*>(context.Eip), &code, sizeof code) ? code.AllocationBase : nullptr;
    ++byAllocation_[allocation];
    if (length) {
        Chain offsets;
        // Offsets count from the module's base, not from its code section: with the base at
        // 0x10000000, the address 0x10001234 is recorded as 0x1234.
        for (size_t i = 0; i < length; ++i) offsets.push_back(static_cast<DWORD>(reinterpret_cast<BYTE*>(chain[i]) - moduleBase_));
        ++byChain_[offsets];
    }
}

std::map<std::wstring, long> Sampler::ByModule() const
{
    std::map<std::wstring, long> result;
    for (const auto& [allocation, count] : byAllocation_) {
        wchar_t path[MAX_PATH] = {};
        std::wstring name = L"(no module)";
        if (allocation && GetModuleFileNameW(static_cast<HMODULE>(allocation), path, MAX_PATH)) {
            name = path;
            const size_t slash = name.find_last_of(L"\\/");
            if (slash != std::wstring::npos) name.erase(0, slash + 1);
        }
        result[name] += count;
    }
    return result;
}

std::vector<std::pair<Sampler::Chain, long>> Sampler::ByInterestingChain() const
{
    std::vector<std::pair<Chain, long>> result(byChain_.begin(), byChain_.end());
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return result;
}

}  // namespace zpBench
