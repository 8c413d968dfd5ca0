#include "msaa/release_hook.h"

#include <atomic>

#include "base/global_interface_table.h"
#include "base/hresult.h"
#include "msaa/guarded_calls.h"

namespace zpMSAA {
namespace {

// Any thread may read or replace it; atomic, so a release racing an installation sees either
// the old or the new hook.
std::atomic<MSAAReleaseHook> g_releaseHook{nullptr};

}  // namespace

void MSAASetReleaseHook(MSAAReleaseHook hook) noexcept
{
    g_releaseHook.store(hook);
}

void MSAARelease(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept
{
    if (!cookie && !object) return;
    if (const MSAAReleaseHook hook = g_releaseHook.load()) {
        hook(ownerThreadId, cookie, object);
        return;
    }
    if (cookie) BaseKF::GitRevokeGuarded(cookie);
    if (object) BaseKF::ReleaseReference(object);
}

UniqueElementCookie MSAARegisterElement(IAccessible* object, DWORD ownerThread)
{
    if (!object) return {};
    DWORD cookie = 0;
    BaseKF::ThrowIfFailed(MSAAGitRegisterElement(object, cookie));
    return UniqueElementCookie({cookie, ownerThread});
}

}  // namespace zpMSAA
