#pragma once
// Where the legacy model's steps run: on the thread of the window whose element they read, or
// on the calling thread (native synchronisation mode, or no window to go to). An object's own
// choice of window is CzpMSAACustomObject::ElementWindow.

#include <windows.h>

#include "base/thread_calls/window_thread_call.h"
#include "legacy/legacy_switches.h"

namespace zpMSAAHook {

// The window on whose thread a step for the preferred window runs: that window, kept when it is
// gone (the step then fails at once: the elements of a window live in its thread's apartment,
// and another GUI thread that calls into it waits without a bound once that thread stops
// pumping or ends); the main window when there is no preferred window; null in native
// synchronisation mode or without either.
inline HWND LegacyStepWindow(HWND preferred) noexcept
{
    if (UseLegacyNativeSynchronisation()) return nullptr;
    return preferred ? preferred : BaseKF::FindMainWindow();
}

// Runs the step on the window's thread, or on the calling thread when there is no window; under
// the fault guard either way, so a fault the provider's own call guards missed ends the step
// instead of the thread. False when the step did not run to its end; the step's exception
// comes back here.
template <class Step>
bool RunForWindow(HWND window, Step&& step)
{
    if (window) return BaseKF::RunStepOnWindowThread(window, step);
    return BaseKF::RunStepOnThread(GetCurrentThreadId(), step);
}

}  // namespace zpMSAAHook
