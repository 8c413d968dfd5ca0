#include "base/objects/release_and_dispose.h"

#include <vector>

#include "base/critical_section.h"
#include "base/unique_any.h"
#include "zpOpenAppServices.h"

namespace BaseKF {
namespace {

constexpr DWORD kDisposeWaitMilliseconds = 100;

// Handles of disposed objects that had not finished when they were let go.
class PendingWaitHandles {
public:
    // Waits for every handle without a time limit, at DLL unload.
    ~PendingWaitHandles()
    {
        for (UniqueHandle& handle : handles_) WaitForSingleObject(handle.Get(), INFINITE);
        handles_.clear();
    }

    void Add(UniqueHandle handle) noexcept
    {
        {
            CsLock hold(lock_);
            try {
                handles_.push_back(std::move(handle));
                return;
            } catch (...) {
                // The push left the handle with us.
            }
        }
        // Cannot keep it: waiting without a limit (and without the lock) is the one way not to
        // lose it.
        WaitForSingleObject(handle.Get(), INFINITE);
    }

    size_t Count() noexcept
    {
        CsLock hold(lock_);
        return handles_.size();
    }

private:
    CriticalSection lock_;
    std::vector<UniqueHandle> handles_;  // guarded by lock_
};

PendingWaitHandles& Pending()
{
    static PendingWaitHandles list;
    return list;
}

// Builds the list during static initialisation, before any thread can race for it.
[[maybe_unused]] PendingWaitHandles& g_pendingBuiltAtStart = Pending();

}  // namespace

bool ReleaseAndDispose(IUnknown** slot) noexcept
{
    if (!slot || !*slot) return true;
    ComPtr<IUnknown> object(*slot);
    (*slot)->Release();
    *slot = nullptr;

    if (auto disposable = object.As<IkfDisposable>()) disposable->Dispose();
    UniqueHandle handle;
    if (auto waitable = object.As<IkfWaitable>()) waitable->GetWaitHandle(handle.Put());
    CoDisconnectObject(object.Get(), 0);

    if (!handle) return true;
    if (WaitForSingleObject(handle.Get(), kDisposeWaitMilliseconds) == WAIT_OBJECT_0) return true;
    Pending().Add(std::move(handle));
    return false;
}

size_t PendingWaitHandleCount() noexcept { return Pending().Count(); }

}  // namespace BaseKF
