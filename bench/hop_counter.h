#pragma once
// Counts the window-thread calls that reach one GUI thread. Every call of the plug-in's
// RunOnThread wakes its target with a posted WM_NULL thread message; a WH_GETMESSAGE hook of
// our own on that thread counts those messages as the thread takes them.

#include <windows.h>

#include <atomic>

#include "base/unique_any.h"

namespace zpBench {

class HopCounter {
public:
    // Installs the hook on the thread; counts from then on. One counter per thread.
    explicit HopCounter(DWORD threadId);
    ~HopCounter();
    HopCounter(const HopCounter&) = delete;
    HopCounter& operator=(const HopCounter&) = delete;

    long Hops() const noexcept { return hops_; }
    bool Installed() const noexcept { return static_cast<bool>(hook_); }

    // Returns once no window-thread call has reached the thread for quietMs (at most
    // limitMs): the plug-in's release worker revokes cookies through such calls after a
    // listing's items are gone, and a measurement must not run into them.
    void WaitUntilQuiet(DWORD quietMs = 150, DWORD limitMs = 30000) const;

private:
    static LRESULT CALLBACK Procedure(int code, WPARAM wParam, LPARAM lParam);

    const DWORD threadId_;
    std::atomic<long> hops_{0};  // raised by the hook procedure on the counted thread
    BaseKF::UniqueHook hook_;
};

}  // namespace zpBench
