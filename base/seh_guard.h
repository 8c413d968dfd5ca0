#pragma once
// The structured-exception guard: runs a call into foreign code and turns a hardware or
// software exception raised inside it (an access violation in a provider, say) into a
// failure result, leaving the thread usable.
//
// The guard is a frame-based handler linked into the thread's exception chain for the
// duration of the call, so handlers that the foreign code installs itself see their
// exceptions first, and nothing changes for the rest of the process. Only exceptions of
// error severity are caught; informational ones (debug output, thread names) pass.
//
// Recovery jumps back over the frames of the call: the guarded function must not own
// anything with a destructor. Keep it to the foreign call and plain data.

namespace BaseKF {

using GuardedFunction = void (*)(void* argument);

// True when the function returned normally; false when an exception was caught.
bool RunGuarded(GuardedFunction function, void* argument) noexcept;

// Calls f() under the guard. f must capture by reference and own nothing with a destructor.
template <class F>
bool Guarded(F&& f) noexcept
{
    return RunGuarded([](void* p) { (*static_cast<F*>(p))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace BaseKF
