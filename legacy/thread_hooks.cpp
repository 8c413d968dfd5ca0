/*
 * Keeps one hook handle per thread id in a map under a lock, while a counter shared by every table
 * follows each recorded installation and removal.
 */
#include "legacy/thread_hooks.h"

namespace zpMSAAHook {

namespace {

// Interlocked.
volatile LONG g_installedHooks = 0;

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void CThreadHookTable::EnsureHook(DWORD threadId)
{
    BaseKF::CsLock hold(lock_);
    if (removed_ || hooks_.count(threadId)) return;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, PassOn, nullptr, threadId);
    if (!hook) return;
    try {
        // Without a map entry nothing could remove the hook later, so a failed insertion takes it
        // off at once.
        hooks_.emplace(threadId, hook);
    } catch (...) {
        UnhookWindowsHookEx(hook);
        throw;
    }
    InterlockedIncrement(&g_installedHooks);
}

void CThreadHookTable::RemoveAll() noexcept
{
    BaseKF::CsLock hold(lock_);
    for (const auto& entry : hooks_) {
        UnhookWindowsHookEx(entry.second);
        InterlockedDecrement(&g_installedHooks);
    }
    hooks_.clear();
    removed_ = true;
}

// Exchanging 0 for 0 reads the counter without changing it.
LONG InstalledWindowProcedureHooks() noexcept { return InterlockedCompareExchange(&g_installedHooks, 0, 0); }

}  // namespace zpMSAAHook
