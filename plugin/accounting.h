#pragma once
// What the plug-in holds at a moment, for the tests that check that nothing is left behind.
// The DLL of the test build (the accounting product) exports ZpReadAccounting and
// ZpFailCompletionPosts beside GetModuleIntf; the shipped DLL does not. Plain data, so that a
// test program can use them through the exports without linking any of the plug-in.

#include <windows.h>

struct ZpAccounting {
    LONG liveObjects;       // the module lock count: the plug-in's COM objects alive
    LONG gitCookies;        // global-interface-table registrations not yet revoked
    LONG frameworkObjects;  // the framework object registry's members
    LONG connections;       // the connection registry's members (0 when it is gone)
    LONG hooks;             // window hooks installed for calls on GUI threads
    LONG releaseQueue;      // cookies queued for the release worker and not yet revoked
    LONG releaseWorker;     // 1 while the release worker runs
    LONG windowProcedureHooks;  // the legacy module's call-window-procedure hooks
};

// What stays alive from the first GetModuleIntf to the DLL's unload, when everything else is
// released and Finalize called: the two live-object registries and the module-interface
// singleton.
constexpr LONG kZpResidentObjects = 3;

using ZpReadAccountingFunction = HRESULT(__stdcall*)(ZpAccounting* out);

// A queue that the system refuses: the next count calls of PostQueuedCompletionStatus that
// the DLL makes fail (ERROR_NOT_ENOUGH_QUOTA). Answers how many failures were still pending
// before the call; -1 when the DLL's import of the function cannot be redirected.
using ZpFailCompletionPostsFunction = LONG(__stdcall*)(LONG count);

namespace zpMSAAHook {

// E_POINTER without out.
HRESULT ReadAccounting(ZpAccounting* out) noexcept;

}  // namespace zpMSAAHook
