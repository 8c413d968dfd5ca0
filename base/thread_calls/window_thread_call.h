#pragma once
// Running a step on another GUI thread of the process.
//
// The tested application's GUI threads are usually single-threaded apartments that never
// dispatch COM calls of ours, so the step is not sent through COM. Instead the caller installs
// a WH_GETMESSAGE and a WH_CALLWNDPROC hook on the target thread (one pair per thread, shared
// by every call in progress), queues a call record, and wakes the thread with a posted
// WM_NULL; the hook procedure runs the queued calls the next time the thread retrieves or
// handles a message. SendMessage is not used: it would block a caller for as long as the
// target thread stays busy, and could not be withdrawn.
//
// The caller waits with the message-pumping wait, so it may be re-entered meanwhile; calls
// that other threads queue for the waiting thread run in its wait too (its hooks do not run
// again while one of its own steps waits, so a call back to it would stall). When the
// target thread has not taken the call within the start-wait time-out, the call is withdrawn
// and never runs later; a thread that the engine has locked (the named event "KFTLE%uP%u"
// exists) keeps the caller waiting instead. Once taken, a call is waited for to its end.
//
// A step runs under the structured-exception guard: a fault inside it counts as not
// completed. The guard jumps back over the step's frames, so a step must not own anything
// with a destructor across a call that may fault (guard the foreign call itself instead).
//
// Code of the plug-in passes a callable (RunStepOnThread, RunStepOnWindowThread); the raw
// form (a function and a pointer) is for functions that come from outside. The caller waits,
// so whatever the step captures outlives it.

#include <windows.h>

#include <type_traits>

#include "base/hresult.h"

namespace BaseKF {

using ThreadStep = void (*)(void* argument);
using ThreadStep2 = void (*)(void* first, void* second);

// True when the step ran to its end on that thread (or directly on the calling thread).
bool RunOnThread(ThreadStep step, void* argument, DWORD threadId) noexcept;

// The thread that runs a window's steps: the calling thread while direct-call mode is on, else
// the thread of the window's process window (FindProcessWindow); 0 when the window has no
// process window or it is gone. It reads the mode and never decides it (undecided counts as
// off): RunOnThread decides it.
DWORD WindowStepThread(HWND window) noexcept;

// RunOnThread on WindowStepThread(window); false at once when that is 0.
bool RunOnWindowThread(HWND window, ThreadStep step, void* argument) noexcept;
bool RunOnWindowThread(HWND window, ThreadStep2 step, void* first, void* second) noexcept;

// Runs step() on that thread. An exception that the step throws is caught there and thrown
// again here as its HRESULT (a fault that the guard stops only makes the result false). True
// when the step ran to its end.
template <class F>
bool RunStepOnThread(DWORD threadId, F&& step)
{
    using Step = std::remove_reference_t<F>;
    struct Call {
        Step* step;
        HRESULT failure;
    } call{&step, S_OK};
    const ThreadStep run = [](void* argument) {
        auto& c = *static_cast<Call*>(argument);
        c.failure = ComBoundary([&] {
            (*c.step)();
            return S_OK;
        });
    };
    if (!RunOnThread(run, &call, threadId)) return false;
    ThrowIfFailed(call.failure);
    return true;
}

// RunStepOnThread on WindowStepThread(window); false at once when that is 0.
template <class F>
bool RunStepOnWindowThread(HWND window, F&& step)
{
    const DWORD thread = WindowStepThread(window);
    return thread && RunStepOnThread(thread, step);
}

// The window itself or its nearest ancestor (by GetParent) that belongs to this process;
// null when none does.
HWND FindProcessWindow(HWND window) noexcept;
// The process's main window (remembered while it stays visible); null when there is none.
HWND FindMainWindow() noexcept;

enum class ApartmentKind : int {
    Unknown = 0,  // the platform cannot tell
    None = 1,
    SingleThreaded = 2,
    MultiThreaded = 3,
    Neutral = 4,
};
// The calling thread's own apartment, read without initialising COM. A thread that only
// belongs to the process's multithreaded apartment implicitly counts as None.
ApartmentKind GetApartmentKind() noexcept;

// Waits for the handle while dispatching COM calls and messages of the calling thread.
// WAIT_OBJECT_0 when signalled; WAIT_TIMEOUT on time-out or any failure.
DWORD MessagePumpingWait(HANDLE handle, DWORD milliseconds) noexcept;

// How long a caller waits for the target thread to take its call; 3000 ms at load.
DWORD StartWaitTimeout() noexcept;
void SetStartWaitTimeout(DWORD milliseconds) noexcept;

// True once a thread call has decided that steps run on the calling thread ("AcroRd32.exe"
// is loaded). Undecided counts as off; reading never decides.
bool DirectCallModeOn() noexcept;

// True while the engine's lock marker of that thread of this process exists.
bool IsThreadLocked(DWORD threadId) noexcept;

// What the hook table holds for a thread: both hooks and the number of calls in progress
// (all zero when the thread has no record).
struct ThreadHooks {
    HHOOK getMessage = nullptr;
    HHOOK callWindowProcedure = nullptr;
    ULONG useCount = 0;
};
ThreadHooks HooksOfThread(DWORD threadId) noexcept;
// The hooks the table holds over all threads.
size_t InstalledThreadCallHooks() noexcept;
// How many calls wait in the queue for that thread.
size_t PendingCallsOfThread(DWORD threadId) noexcept;

}  // namespace BaseKF
