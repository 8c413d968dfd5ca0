#include "legacy/thread_hooks.h"

namespace zpMSAAHook {

namespace {

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void CThreadHookTable::EnsureHook(DWORD threadId)
{
    BaseKF::CsLock hold(lock_);
    if (hooks_.count(threadId)) return;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, PassOn, nullptr, threadId);
    if (!hook) return;
    try {
        hooks_.emplace(threadId, hook);
    } catch (...) {
        UnhookWindowsHookEx(hook);
        throw;
    }
}

void CThreadHookTable::RemoveAll() noexcept
{
    BaseKF::CsLock hold(lock_);
    for (const auto& entry : hooks_) UnhookWindowsHookEx(entry.second);
    hooks_.clear();
}

}  // namespace zpMSAAHook
