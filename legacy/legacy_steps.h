#pragma once
// Where the legacy model's steps run: on the thread of the window whose element they read, or
// on the calling thread (native synchronisation mode, or no window to go to). The control
// getters have a rule of their own (LegacyControlReadWindow).

#include <windows.h>

#include "base/thread_calls/window_thread_call.h"
#include "legacy/legacy_switches.h"

namespace zpMSAAHook {

// The window on whose thread a step for the preferred window runs: that window, else the main
// window (an object found at a point has none of its own); null in native synchronisation
// mode or without either.
inline HWND LegacyStepWindow(HWND preferred) noexcept
{
    if (UseLegacyNativeSynchronisation()) return nullptr;
    return preferred && IsWindow(preferred) ? preferred : BaseKF::FindMainWindow();
}

// The window on whose thread the control getters (visibility, position, size, enabled state)
// read the element: the pivot window, whatever the native synchronisation switch, and kept
// when it is gone (the read then cannot run); without a pivot window, LegacyStepWindow's. The
// switch is the legacy model's own: these getters answer the engine's control interface, which
// every control object of the plug-in serves on the window's thread by WindowStepThread alone.
inline HWND LegacyControlReadWindow(HWND pivot) noexcept { return pivot ? pivot : LegacyStepWindow(nullptr); }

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
