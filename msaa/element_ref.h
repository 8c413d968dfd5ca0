#pragma once
// CMSAAElementRef: one accessible element (an IAccessible object and a child id, 0 for the
// object itself) that any thread may use. The reference holds the object as obtained on the
// thread that made it (its owner) and hands that direct pointer out only there. Another thread
// gets the object from the process's global interface table (a proxy where the object's
// apartment needs one); the registration is made when a thread other than the owner first needs
// the object, on the owner thread through a window-thread call, so a reference that only its
// owner uses (a listing's) never registers. A reference made on a thread that is no
// single-threaded apartment registers at once: nothing could reach such a thread later.
//
// The direct pointer and the registration go back to the owner thread when the reference goes
// (the release hook), and are released there at once when it goes on that thread.

#include <windows.h>
#include <oleacc.h>

#include <utility>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/release_hook.h"

namespace zpMSAA {

// What computing an element's identity string read of it, kept with the collected reference
// for the readers after it (the listing's choice of children, the item's role and naming), so
// that a listing reads each provider property once per child.
struct MSAAElementReads {
    LONG role = 0;
    bool nameRead = false;      // the identity string used the name
    BaseKF::UniqueBstr name;   // as read, when nameRead (may be null: the read failed)
};

class CMSAAElementRef {
public:
    CMSAAElementRef() noexcept;
    // Owned by the calling thread. A null object never registers; a registration made at once
    // (on a thread that is no single-threaded apartment) throws the table's HRESULT when it fails.
    CMSAAElementRef(IAccessible* object, LONG childId);
    // Owned by the calling thread: on the source's owner thread it shares the direct pointer,
    // elsewhere it holds the object as fetched from the source (nothing when that fails). The
    // listing's reads stay with the source.
    CMSAAElementRef(const CMSAAElementRef& other);
    CMSAAElementRef& operator=(const CMSAAElementRef& other);
    // Moves keep the owner thread: the registration and the direct pointer change hands.
    CMSAAElementRef(CMSAAElementRef&& other) noexcept;
    CMSAAElementRef& operator=(CMSAAElementRef&& other) noexcept;
    // Hands the registration and the direct pointer to the release hook.
    ~CMSAAElementRef();

    // The object, valid on the calling thread; null when there is none or it cannot be had.
    // Any thread, several at once: the first use off the owner thread registers the object on
    // the owner thread and fails as that window-thread call fails (the owner cannot be reached,
    // the registration is refused).
    BaseKF::ComPtr<IAccessible> GetAccessible() const noexcept;
    // GetAccessible with the reason for a null object: S_FALSE without an object, the thread
    // call's or the registration's failure otherwise.
    HRESULT Fetch(BaseKF::ComPtr<IAccessible>& object) const noexcept;
    // Whether the reference holds an object (it may still fail to be fetched elsewhere).
    bool HoldsObject() const noexcept { return direct_ || Cookie(); }

    LONG ChildId() const noexcept { return childId_; }
    DWORD OwnerThreadId() const noexcept { return ownerThread_; }
    // The registration, 0 until a thread other than the owner needed the object.
    DWORD Cookie() const noexcept { return static_cast<DWORD>(InterlockedCompareExchange(&cookie_, 0, 0)); }
    // What the identity string read; filled in by MSAACollectChildren.
    const MSAAElementReads& Reads() const noexcept { return reads_; }
    void SetReads(MSAAElementReads reads) noexcept { reads_ = std::move(reads); }
    // Hands over what only the listing needs, for a reference kept longer.
    MSAAElementReads TakeReads() noexcept { return std::exchange(reads_, MSAAElementReads()); }

    void Swap(CMSAAElementRef& other) noexcept;

private:
    // The registration, made on the owner thread when there is none yet; 0 when it cannot be.
    HRESULT Registration(DWORD& cookie) const noexcept;

    // All fields but cookie_ belong to the holder of the reference; cookie_ is set once,
    // interlocked, by the first thread that needs it.
    BaseKF::ComPtr<IAccessible> direct_;  // valid only on ownerThread_
    mutable volatile LONG cookie_ = 0;
    LONG childId_ = CHILDID_SELF;
    MSAAElementReads reads_;
    DWORD ownerThread_ = 0;
};

// Runs call(object) on the window's GUI thread with the element's object as that thread has it.
// Engine threads reach elements only so: an element fetched on the calling thread would be a
// proxy into the element's apartment, whose calls wait without a bound for a thread that
// stops pumping or has ended. S_OK when call ran; S_FALSE without an element (a null
// reference, one without an object, or one that cannot be fetched there); RPC_E_TIMEOUT when
// the step did not run (withdrawn at the start-wait time-out, the window gone, a fault). An
// exception that call throws comes back here.
template <class F>
HRESULT MSAAWithElementOnWindowThread(const CMSAAElementRef* element, HWND window, F&& call)
{
    if (!element || !element->HoldsObject()) return S_FALSE;
    bool fetched = false;
    const bool ran = BaseKF::RunStepOnWindowThread(window, [&] {
        const BaseKF::ComPtr<IAccessible> object = element->GetAccessible();
        if (!object) return;
        fetched = true;
        call(object.Get());
    });
    if (!ran) return RPC_E_TIMEOUT;
    return fetched ? S_OK : S_FALSE;
}

}  // namespace zpMSAA
