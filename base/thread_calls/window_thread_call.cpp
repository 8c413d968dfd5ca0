#include "base/thread_calls/window_thread_call.h"

#include <objbase.h>

#include <cwchar>
#include <iterator>
#include <unordered_map>

#include "base/critical_section.h"
#include "base/seh_guard.h"
#include "base/unique_any.h"
#include "plugin/frame/settings.h"

namespace BaseKF {
namespace {

// One thread call, on the caller's stack for the call's duration.
struct CallRecord {
    ThreadStep step;
    void* argument;
    // Written by the target thread before it signals finished; read by the caller after.
    volatile LONG completed;
    HANDLE finished;
    HANDLE started;
    DWORD thread;
    // The queue's link; guarded by the pending calls' lock.
    CallRecord* next;
};

// A thread waiting for a thread call of its own; on its stack for the wait. Calls queued for
// that thread meanwhile signal its wake event: a thread's hooks do not run again while one of
// its steps (run from a hook) waits, so a call back to it would otherwise sit until the time-out.
struct Waiter {
    DWORD thread;
    HANDLE wake;
    // Guarded by the pending calls' lock.
    Waiter* next;
};

// The calls queued for every thread, in queueing order, and the threads waiting meanwhile.
class PendingCalls {
public:
    void Append(CallRecord* record) noexcept
    {
        CsLock lock(lock_);
        record->next = nullptr;
        CallRecord** link = &head_;
        while (*link) link = &(*link)->next;
        *link = record;
        WakeWaitersOf(record->thread);
    }

    void AddWaiter(Waiter* waiter) noexcept
    {
        CsLock lock(lock_);
        waiter->next = waiters_;
        waiters_ = waiter;
        for (const CallRecord* r = head_; r; r = r->next) {
            if (r->thread == waiter->thread) {
                SetEvent(waiter->wake);
                break;
            }
        }
    }

    void RemoveWaiter(Waiter* waiter) noexcept
    {
        CsLock lock(lock_);
        for (Waiter** link = &waiters_; *link; link = &(*link)->next) {
            if (*link == waiter) {
                *link = waiter->next;
                return;
            }
        }
    }

    // False when the record is no longer queued (its thread has taken it).
    bool Remove(CallRecord* record) noexcept
    {
        CsLock lock(lock_);
        return Unlink([record](const CallRecord* r) { return r == record; }) != nullptr;
    }

    CallRecord* TakeFirstOf(DWORD thread) noexcept
    {
        CsLock lock(lock_);
        return Unlink([thread](const CallRecord* r) { return r->thread == thread; });
    }

    size_t CountOf(DWORD thread) noexcept
    {
        CsLock lock(lock_);
        size_t count = 0;
        for (const CallRecord* r = head_; r; r = r->next) count += r->thread == thread;
        return count;
    }

private:
    template <class Match>
    CallRecord* Unlink(Match match) noexcept
    {
        for (CallRecord** link = &head_; *link; link = &(*link)->next) {
            CallRecord* r = *link;
            if (!match(r)) continue;
            *link = r->next;
            r->next = nullptr;
            return r;
        }
        return nullptr;
    }

    void WakeWaitersOf(DWORD thread) noexcept
    {
        for (Waiter* w = waiters_; w; w = w->next) {
            if (w->thread == thread) SetEvent(w->wake);
        }
    }

    CriticalSection lock_;
    // Guarded by lock_.
    CallRecord* head_ = nullptr;
    Waiter* waiters_ = nullptr;
};

LRESULT CALLBACK ThreadCallHook(int code, WPARAM wParam, LPARAM lParam);

// One pair of hooks per thread with calls in progress; the first call installs them, the
// last removes them.
class HookTable {
public:
    ~HookTable()
    {
        CsLock lock(lock_);
        for (auto& [thread, hooks] : records_) Unhook(hooks);
        records_.clear();
    }

    bool Install(DWORD thread) noexcept
    {
        CsLock lock(lock_);
        try {
            auto [it, inserted] = records_.try_emplace(thread);
            ThreadHooks& hooks = it->second;
            if (inserted) {
                hooks.getMessage = SetWindowsHookExW(WH_GETMESSAGE, ThreadCallHook, nullptr, thread);
                hooks.callWindowProcedure = SetWindowsHookExW(WH_CALLWNDPROC, ThreadCallHook, nullptr, thread);
            }
            ++hooks.useCount;
            return true;
        } catch (...) {
            return false;
        }
    }

    void Uninstall(DWORD thread) noexcept
    {
        CsLock lock(lock_);
        auto it = records_.find(thread);
        if (it == records_.end()) return;
        if (--it->second.useCount > 0) return;
        Unhook(it->second);
        records_.erase(it);
    }

    ThreadHooks Of(DWORD thread) noexcept
    {
        CsLock lock(lock_);
        auto it = records_.find(thread);
        return it == records_.end() ? ThreadHooks{} : it->second;
    }

    size_t Installed() noexcept
    {
        CsLock lock(lock_);
        size_t installed = 0;
        for (const auto& [thread, hooks] : records_) installed += (hooks.getMessage ? 1 : 0) + (hooks.callWindowProcedure ? 1 : 0);
        return installed;
    }

private:
    static void Unhook(const ThreadHooks& hooks) noexcept
    {
        if (hooks.getMessage) UnhookWindowsHookEx(hooks.getMessage);
        if (hooks.callWindowProcedure) UnhookWindowsHookEx(hooks.callWindowProcedure);
    }

    CriticalSection lock_;
    // Guarded by lock_.
    std::unordered_map<DWORD, ThreadHooks> records_;
};

// Built on first use (thread-safe); the hook table's destructor removes the hooks left at
// unload.
struct ThreadCallState {
    PendingCalls pending;
    HookTable hooks;
};

ThreadCallState& State()
{
    static ThreadCallState state;
    return state;
}

enum DirectCallMode : LONG { kUndecided = 0, kDirectOn = 1, kDirectOff = 2 };

// Interlocked; moves once from undecided to on or off.
volatile LONG g_directCallMode = kUndecided;
// Interlocked.
volatile LONG g_startWaitTimeout = 3000;
// Interlocked (exchange only).
HWND volatile g_mainWindow = nullptr;

// Read-only after static initialisation.
const bool g_platformFlag = zpOpenAppHook::IsPlatformWithoutApartments();

bool DecideDirectCallMode() noexcept
{
    LONG mode = g_directCallMode;
    if (mode == kUndecided) {
        const LONG decided = zpOpenAppHook::UseDirectCalls() ? kDirectOn : kDirectOff;
        mode = InterlockedCompareExchange(&g_directCallMode, decided, kUndecided);
        if (mode == kUndecided) mode = decided;
    }
    return mode == kDirectOn;
}

void RunQueuedCalls() noexcept
{
    const DWORD self = GetCurrentThreadId();
    PendingCalls& pending = State().pending;
    // The marker is only worth opening when something waits for this thread: the hooks see
    // every message while a call is in progress.
    if (pending.CountOf(self) == 0 || IsThreadLocked(self)) return;
    while (CallRecord* record = pending.TakeFirstOf(self)) {
        SetEvent(record->started);
        record->completed = 0;
        if (RunGuarded(record->step, record->argument)) record->completed = 1;
        // The caller may return at once: the record is not touched afterwards.
        SetEvent(record->finished);
    }
}

LRESULT CALLBACK ThreadCallHook(int code, WPARAM wParam, LPARAM lParam)
{
    RunQueuedCalls();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// For threads on which COM cannot wait: pumps messages itself. The index of the signalled
// handle, or WAIT_TIMEOUT.
DWORD PumpingWaitWithoutCom(DWORD count, HANDLE* handles, DWORD milliseconds) noexcept
{
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= milliseconds) return WAIT_TIMEOUT;
            remaining = milliseconds - elapsed;
        }
        const DWORD result = MsgWaitForMultipleObjectsEx(count, handles, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result < WAIT_OBJECT_0 + count) return result;
        if (result != WAIT_OBJECT_0 + count) return WAIT_TIMEOUT;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// The message-pumping wait for any of the handles: the index of the signalled one, or
// WAIT_TIMEOUT on time-out or failure.
DWORD PumpingWaitForAny(DWORD count, HANDLE* handles, DWORD milliseconds) noexcept
{
    DWORD index = 0;
    const HRESULT hr = CoWaitForMultipleHandles(0, milliseconds, count, handles, &index);
    if (hr == S_OK) return index < count ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
    if (hr == CO_E_NOTINITIALIZED) return PumpingWaitWithoutCom(count, handles, milliseconds);
    return WAIT_TIMEOUT;
}

// Waits for the handle, running the calls that other threads queue for this one meanwhile.
DWORD WaitServingOwnCalls(HANDLE handle, HANDLE wake, DWORD milliseconds) noexcept
{
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            remaining = elapsed >= milliseconds ? 0 : milliseconds - elapsed;
        }
        HANDLE handles[] = {handle, wake};
        const DWORD result = PumpingWaitForAny(wake ? 2 : 1, handles, remaining);
        if (result != WAIT_OBJECT_0 + 1) return result;
        RunQueuedCalls();
    }
}

// For waits that must not end before the other thread has let go of the record.
void WaitUntilSignalled(HANDLE handle, HANDLE wake) noexcept
{
    if (WaitServingOwnCalls(handle, wake, INFINITE) != WAIT_OBJECT_0) WaitForSingleObject(handle, INFINITE);
}

class WaiterRegistration {
public:
    WaiterRegistration(PendingCalls& pending, HANDLE wake) noexcept
        : pending_(pending), waiter_{GetCurrentThreadId(), wake, nullptr}
    {
        if (wake) pending_.AddWaiter(&waiter_);
    }
    ~WaiterRegistration()
    {
        if (waiter_.wake) pending_.RemoveWaiter(&waiter_);
    }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;

private:
    PendingCalls& pending_;
    Waiter waiter_;
};

void AwaitCall(CallRecord& record, HANDLE wake) noexcept
{
    PendingCalls& pending = State().pending;
    WaiterRegistration registration(pending, wake);
    bool wasLocked = false;
    while (WaitServingOwnCalls(record.started, wake, StartWaitTimeout()) != WAIT_OBJECT_0) {
        if (IsThreadLocked(record.thread)) {
            wasLocked = true;
            continue;
        }
        if (wasLocked) {
            // Unlocked since the last look: the wake-up may have been spent while the thread
            // ran nothing, so it is woken again and given a whole time-out.
            wasLocked = false;
            PostThreadMessageW(record.thread, WM_NULL, 0, 0);
            continue;
        }
        if (pending.Remove(&record)) return;
        // Taken between the time-out and the removal: it runs now.
        WaitUntilSignalled(record.started, wake);
        break;
    }
    WaitUntilSignalled(record.finished, wake);
}

struct TwoArguments {
    ThreadStep2 step;
    void* first;
    void* second;
};

void RunWithTwoArguments(void* p)
{
    auto* call = static_cast<TwoArguments*>(p);
    if (call->step) call->step(call->first, call->second);
}

struct MainWindowSearch {
    HWND firstWithoutPopupStyle = nullptr;
    HWND firstVisible = nullptr;
};

BOOL CALLBACK CollectMainWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<MainWindowSearch*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (!search->firstVisible) search->firstVisible = window;
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_POPUP)) {
        search->firstWithoutPopupStyle = window;
        return FALSE;
    }
    return TRUE;
}

// Indexed by APTTYPE (STA, MTA, NA, MAINSTA).
constexpr ApartmentKind kApartmentKinds[] = {
    ApartmentKind::SingleThreaded,
    ApartmentKind::MultiThreaded,
    ApartmentKind::Neutral,
    ApartmentKind::SingleThreaded,
};

}  // namespace

bool RunOnThread(ThreadStep step, void* argument, DWORD threadId) noexcept
{
    // Direct steps are guarded too: a fault must not take the caller's thread down.
    if (DecideDirectCallMode() || threadId == GetCurrentThreadId()) return RunGuarded(step, argument);

    ThreadCallState& state = State();
    if (!state.hooks.Install(threadId)) return false;
    bool completed = false;
    UniqueHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Without it the call still works; only calls back to this thread wait for its hooks.
    UniqueHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (started && finished) {
        CallRecord record{step, argument, 0, finished.Get(), started.Get(), threadId, nullptr};
        state.pending.Append(&record);
        // A thread that cannot be woken (it has ended) takes nothing: the call is withdrawn at
        // once instead of after the start-wait time-out, unless another message let the
        // thread take it meanwhile.
        const bool woken = PostThreadMessageW(threadId, WM_NULL, 0, 0);
        if (woken || !state.pending.Remove(&record)) {
            AwaitCall(record, wake.Get());
            completed = record.completed == 1;
        }
    }
    started.Reset();
    finished.Reset();
    wake.Reset();
    state.hooks.Uninstall(threadId);
    return completed;
}

DWORD WindowStepThread(HWND window) noexcept
{
    const HWND processWindow = FindProcessWindow(window);
    if (!processWindow || !IsWindow(processWindow)) return 0;
    return DirectCallModeOn() ? GetCurrentThreadId() : GetWindowThreadProcessId(processWindow, nullptr);
}

bool RunOnWindowThread(HWND window, ThreadStep step, void* argument) noexcept
{
    const DWORD thread = WindowStepThread(window);
    return thread && RunOnThread(step, argument, thread);
}

bool RunOnWindowThread(HWND window, ThreadStep2 step, void* first, void* second) noexcept
{
    TwoArguments call{step, first, second};
    return RunOnWindowThread(window, RunWithTwoArguments, &call);
}

HWND FindProcessWindow(HWND window) noexcept
{
    const DWORD self = GetCurrentProcessId();
    for (; window; window = GetParent(window)) {
        DWORD process = 0;
        if (GetWindowThreadProcessId(window, &process) && process == self) return window;
    }
    return nullptr;
}

HWND FindMainWindow() noexcept
{
    HWND remembered = g_mainWindow;
    if (remembered && IsWindow(remembered) && IsWindowVisible(remembered)) return remembered;
    MainWindowSearch search;
    EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&search));
    HWND found = search.firstWithoutPopupStyle ? search.firstWithoutPopupStyle : search.firstVisible;
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_mainWindow), found);
    return found;
}

ApartmentKind GetApartmentKind() noexcept
{
    if (g_platformFlag) return ApartmentKind::Unknown;
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return ApartmentKind::None;
    if (qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) return ApartmentKind::None;
    const auto index = static_cast<size_t>(type);
    return index < std::size(kApartmentKinds) ? kApartmentKinds[index] : ApartmentKind::Unknown;
}

DWORD MessagePumpingWait(HANDLE handle, DWORD milliseconds) noexcept
{
    if (!handle) return WAIT_TIMEOUT;
    return PumpingWaitForAny(1, &handle, milliseconds);
}

DWORD StartWaitTimeout() noexcept
{
    return static_cast<DWORD>(InterlockedCompareExchange(&g_startWaitTimeout, 0, 0));
}

void SetStartWaitTimeout(DWORD milliseconds) noexcept
{
    InterlockedExchange(&g_startWaitTimeout, static_cast<LONG>(milliseconds));
}

bool DirectCallModeOn() noexcept { return g_directCallMode == kDirectOn; }

bool IsThreadLocked(DWORD threadId) noexcept
{
    wchar_t name[48];
    std::swprintf(name, std::size(name), L"KFTLE%luP%lu", GetCurrentProcessId(), threadId);
    UniqueHandle marker(OpenEventW(EVENT_ALL_ACCESS, FALSE, name));
    return bool(marker);
}

ThreadHooks HooksOfThread(DWORD threadId) noexcept { return State().hooks.Of(threadId); }

size_t InstalledThreadCallHooks() noexcept { return State().hooks.Installed(); }

size_t PendingCallsOfThread(DWORD threadId) noexcept { return State().pending.CountOf(threadId); }

}  // namespace BaseKF
