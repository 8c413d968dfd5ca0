#include "plugin/host_reference.h"

#include <utility>

#include "base/com_ptr.h"
#include "base/critical_section.h"

namespace zpMSAAHook {
namespace {

struct HeldHost {
    // Guards host. The host is released outside it: the release is a call into the engine.
    BaseKF::CriticalSection lock;
    BaseKF::ComPtr<IUnknown> host;
};

// Built during static initialisation; its destruction at process exit releases a host still held.
HeldHost g_held;

}  // namespace

void KeepHost(IUnknown* host) noexcept
{
    BaseKF::ComPtr<IUnknown> previous;
    {
        BaseKF::CsLock lock(g_held.lock);
        if (g_held.host.Get() == host) return;
        previous = std::exchange(g_held.host, BaseKF::ComPtr<IUnknown>(host));
    }
}

void ReleaseHost() noexcept
{
    BaseKF::ComPtr<IUnknown> previous;
    BaseKF::CsLock lock(g_held.lock);
    previous = std::move(g_held.host);
}

}  // namespace zpMSAAHook
