/*
 * Collects counts that other parts of the plug-in keep into one plain structure, reading them one
 * after another without a common lock, so that they describe one moment only while no other thread
 * changes them.
 */
#include "plugin/accounting.h"

#include "base/global_interface_table.h"
#include "base/module_lock.h"
#include "base/thread_calls/window_thread_call.h"
#include "legacy/thread_hooks.h"
#include "plugin/frame/stub_manager.h"
#include "plugin/services/release_worker.h"

namespace zpMSAAHook {

HRESULT ReadAccounting(ZpAccounting* out) noexcept
{
    if (!out) return E_POINTER;
    zpOpenAppHook::CStubManager* framework = zpOpenAppHook::FrameworkObjectRegistry();
    // Either registry can be null, the framework one for instance when its creation failed; a null
    // registry counts as 0 members.
    zpOpenAppHook::CStubManager* connections = zpOpenAppHook::ConnectionRegistry();
    *out = ZpAccounting{BaseKF::ModuleLockCount(),
                        BaseKF::GitCookiesHeld(),
                        framework ? static_cast<LONG>(framework->Count()) : 0,
                        connections ? static_cast<LONG>(connections->Count()) : 0,
                        static_cast<LONG>(BaseKF::InstalledThreadCallHooks()),
                        zpOpenAppHook::ReleaseQueueLength(),
                        zpOpenAppHook::ReleaseWorkerRunning() ? 1 : 0,
                        zpMSAAHook::InstalledWindowProcedureHooks()};
    return S_OK;
}

}  // namespace zpMSAAHook
