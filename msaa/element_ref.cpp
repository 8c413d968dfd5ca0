/*
 * Keeps a COM object usable across threads by pairing a direct pointer with a table cookie. Fetch
 * chooses between them by the calling thread, and Registration supplies the cookie on demand.
 * Copies, moves and assignments go through constructors and Swap, so that pointer, cookie and
 * owner thread stay together until the destructor gives them up.
 */
#include "msaa/element_ref.h"

#include <utility>

#include "base/global_interface_table.h"
#include "base/hresult.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/guarded_calls.h"

namespace zpMSAA {

using BaseKF::ComPtr;

namespace {

// A thread that no later window-thread call can reach registers what it holds at once.
bool RegistersLazily() noexcept
{
    return BaseKF::GetApartmentKind() == BaseKF::ApartmentKind::SingleThreaded;
}

}  // namespace

CMSAAElementRef::CMSAAElementRef() noexcept : ownerThread_(GetCurrentThreadId()) {}

CMSAAElementRef::CMSAAElementRef(IAccessible* object, LONG childId) : CMSAAElementRef()
{
    direct_ = ComPtr<IAccessible>(object);
    childId_ = childId;
    // The delegated constructor has finished by now, so if registering throws, the destructor
    // still runs and releases direct_.
    if (object && !RegistersLazily())
        cookie_ = static_cast<LONG>(MSAARegisterElement(object, ownerThread_).Release().cookie);
}

// The source's cookie is not shared: each reference gives its own cookie back, so a shared one
// would be released twice.
CMSAAElementRef::CMSAAElementRef(const CMSAAElementRef& other)
    : CMSAAElementRef(other.GetAccessible().Get(), other.childId_)
{
}

CMSAAElementRef& CMSAAElementRef::operator=(const CMSAAElementRef& other)
{
    // The copy is complete before the swap, so a throw leaves this reference unchanged; the
    // temporary then releases the old contents.
    if (this != &other) CMSAAElementRef(other).Swap(*this);
    return *this;
}

CMSAAElementRef::CMSAAElementRef(CMSAAElementRef&& other) noexcept : CMSAAElementRef()
{
    Swap(other);
}

CMSAAElementRef& CMSAAElementRef::operator=(CMSAAElementRef&& other) noexcept
{
    CMSAAElementRef(std::move(other)).Swap(*this);
    return *this;
}

CMSAAElementRef::~CMSAAElementRef()
{
    // Detaching keeps the direct_ member from releasing the pointer itself on whichever thread
    // runs the destructor.
    MSAARelease(ownerThread_, static_cast<DWORD>(std::exchange(cookie_, 0)), direct_.Detach());
}

void CMSAAElementRef::Swap(CMSAAElementRef& other) noexcept
{
    direct_.Swap(other.direct_);
    // These are plain reads and writes, so no other thread may be using either reference during a
    // swap.
    const LONG cookie = cookie_;
    cookie_ = other.cookie_;
    other.cookie_ = cookie;
    std::swap(childId_, other.childId_);
    std::swap(reads_, other.reads_);
    std::swap(ownerThread_, other.ownerThread_);
}

HRESULT CMSAAElementRef::Registration(DWORD& cookie) const noexcept
{
    cookie = Cookie();
    // A reference without an object succeeds with cookie 0, which Fetch turns into S_FALSE.
    if (cookie || !direct_) return S_OK;
    UniqueElementCookie made;
    const HRESULT hr = BaseKF::ComBoundary([&] {
        IAccessible* const object = direct_.Get();
        const DWORD owner = ownerThread_;
        // The direct pointer is only ever used on its own thread.
        if (!BaseKF::RunStepOnThread(owner, [&] { made = MSAARegisterElement(object, owner); }))
            return RPC_E_TIMEOUT;
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    // Two threads may register at once: the first to publish its cookie wins, the other gives
    // its registration back.
    const LONG published = InterlockedCompareExchange(&cookie_, static_cast<LONG>(made.Get().cookie), 0);
    if (published) {
        cookie = static_cast<DWORD>(published);
    } else {
        // Release takes the cookie out of its guard, which would otherwise give back the
        // registration just published.
        cookie = made.Release().cookie;
    }
    return S_OK;
}

HRESULT CMSAAElementRef::Fetch(ComPtr<IAccessible>& object) const noexcept
{
    object.Reset();
    // The owner test comes first, so the owner thread neither registers nor goes through the
    // table.
    if (direct_ && GetCurrentThreadId() == ownerThread_) {
        object = direct_;
        return S_OK;
    }
    DWORD cookie = 0;
    ZP_RETURN_IF_FAILED(Registration(cookie));
    if (!cookie) return S_FALSE;
    object = MSAAGitGetElement(cookie);
    return object ? S_OK : E_FAIL;
}

ComPtr<IAccessible> CMSAAElementRef::GetAccessible() const noexcept
{
    ComPtr<IAccessible> object;
    Fetch(object);
    return object;
}

}  // namespace zpMSAA
