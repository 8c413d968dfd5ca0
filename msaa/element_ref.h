#pragma once
// CMSAAElementRef: one accessible element (an IAccessible object and a child id, 0 for the
// object itself) that any thread may use. The object is registered in the process's global
// interface table; the direct pointer is handed out only on the thread that made the
// reference, every other thread gets the object from the table (a proxy where the object's
// apartment needs one). Each reference owns exactly one registration.

#include <windows.h>
#include <oleacc.h>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "msaa/release_hook.h"

namespace zpMSAA {

class CMSAAElementRef {
public:
    CMSAAElementRef() noexcept;
    // Registers the object (null: no registration); throws the table's HRESULT on failure.
    CMSAAElementRef(IAccessible* object, LONG childId);
    // A reference owned by the calling thread, with its own registration; throws on failure.
    CMSAAElementRef(const CMSAAElementRef& other);
    CMSAAElementRef& operator=(const CMSAAElementRef& other);
    // Moves keep the owner thread: the registration and the direct pointer change hands.
    CMSAAElementRef(CMSAAElementRef&& other) noexcept;
    CMSAAElementRef& operator=(CMSAAElementRef&& other) noexcept;
    // Hands the cookie to the release hook, then frees the identity string and the pointer.
    ~CMSAAElementRef();

    // The object, valid on the calling thread; null when there is none or it cannot be had.
    BaseKF::ComPtr<IAccessible> GetAccessible() const noexcept;

    LONG ChildId() const noexcept { return childId_; }
    DWORD OwnerThreadId() const noexcept { return ownerThread_; }
    DWORD Cookie() const noexcept { return cookie_.Get().cookie; }
    // Null until MSAACollectChildren fills it in.
    BSTR IdentityString() const noexcept { return identity_.Get(); }
    void SetIdentityString(BaseKF::UniqueBstr identity) noexcept { identity_ = std::move(identity); }

    void Swap(CMSAAElementRef& other) noexcept;

private:
    void Register(IAccessible* object);

    // All fields belong to the holder of the reference; it is not shared between threads
    // without a copy.
    BaseKF::ComPtr<IAccessible> direct_;  // valid only on ownerThread_
    UniqueElementCookie cookie_;
    LONG childId_ = CHILDID_SELF;
    BaseKF::UniqueBstr identity_;
    DWORD ownerThread_ = 0;
};

}  // namespace zpMSAA
