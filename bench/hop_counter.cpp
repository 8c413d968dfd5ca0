/*
 * Counts the null thread messages one thread takes, through a message hook that finds its counter
 * in a map keyed by thread id. The constructor enters the counter and then hooks; the destructor
 * does the reverse. The map is shared by all counters and touched under one lock, while the count
 * itself is atomic, so WaitUntilQuiet can poll it from another thread without the lock.
 */
#include "bench/hop_counter.h"

#include <unordered_map>

#include "base/critical_section.h"
#include "bench/harness.h"

namespace zpBench {
namespace {

// The counters by thread; the hook procedure finds its counter here. Guarded by CountersLock.
BaseKF::CriticalSection& CountersLock()
{
    static BaseKF::CriticalSection lock;
    return lock;
}
std::unordered_map<DWORD, std::atomic<long>*>& Counters()
{
    static std::unordered_map<DWORD, std::atomic<long>*> counters;
    return counters;
}

}  // namespace

HopCounter::HopCounter(DWORD threadId) : threadId_(threadId)
{
    {
        // Registered before the hook exists, so the first hooked message already finds its
        // counter.
        BaseKF::CsLock hold(CountersLock());
        Counters()[threadId] = &hops_;
    }
    hook_.Reset(SetWindowsHookExW(WH_GETMESSAGE, Procedure, nullptr, threadId));
}

HopCounter::~HopCounter()
{
    hook_.Reset();
    BaseKF::CsLock hold(CountersLock());
    Counters().erase(threadId_);
}

LRESULT CALLBACK HopCounter::Procedure(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    // PM_REMOVE keeps a message that is peeked at and later taken from counting twice.
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_NULL && !message->hwnd) {
        BaseKF::CsLock hold(CountersLock());
        // The hook runs on the thread that takes the message, so the current id is the map's key.
        const auto found = Counters().find(GetCurrentThreadId());
        if (found != Counters().end()) ++*found->second;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void HopCounter::WaitUntilQuiet(DWORD quietMs, DWORD limitMs) const
{
    const double deadline = Now() + limitMs / 1000.0;
    long seen = hops_;
    double quietSince = Now();
    while (Now() < deadline) {
        Sleep(20);
        const long now = hops_;
        // Each new hop restarts the quiet period. With 150 ms and polls every 20 ms, the return
        // comes about 160 ms after the last change seen.
        if (now != seen) {
            seen = now;
            quietSince = Now();
        } else if (Now() - quietSince >= quietMs / 1000.0) {
            return;
        }
    }
}

}  // namespace zpBench
