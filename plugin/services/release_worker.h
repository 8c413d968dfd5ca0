#pragma once
// The release worker: global-interface-table cookies and the direct pointers of element
// references, given up by the plug-in's objects, go back to their owner thread off the
// releasing thread, which is often an engine thread inside a final release where a
// cross-thread call could block or re-enter. The releasing thread only queues them; a
// background thread (its own multithreaded apartment) takes everything waiting at once, and
// what follows within a short bounded wait (a burst of releases), and gives it up on each
// owner thread in one window-thread call, or on its own when that thread cannot be reached.
//
// Set up at load: the queue (a completion port), the alternative release mode (cookies, and
// the references that go with them off their thread, are left in place: "/zpUseAltMSAAFree" or
// a quirk application) and the release hook of the element references, which points to
// QueueRelease from load to unload.

#include <windows.h>

namespace zpOpenAppHook {

// Initialize: starts the worker unless one runs, the alternative release mode is on or the
// command line asks for synchronous release ("/zpUseSyncMSAAFree"). The worker keeps the
// plug-in's DLL loaded until it ends.
void StartReleaseWorker() noexcept;
// Finalize and unload: the worker handles what was queued before and then ends; it is not
// waited for. Releases queued from now on are revoked on the releasing thread.
void StopReleaseWorker() noexcept;
bool ReleaseWorkerRunning() noexcept;
// Cookies queued for the worker and not yet revoked by it.
LONG ReleaseQueueLength() noexcept;

// The release hook: takes over one cookie registered by ownerThreadId (0: any thread) and one
// reference that thread's object holds (either may be empty).
void QueueRelease(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept;
// Revokes the cookie on the calling thread; faults inside are swallowed.
void RevokeCookie(DWORD cookie) noexcept;

}  // namespace zpOpenAppHook
