/*
 * Creates a window's script objects on first request, keeps them, and gives them up on Dispose.
 * The getters follow one course: read the kept object under the lock, make a missing one with the
 * lock released, then lock again and keep it unless another caller was faster. Dispose moves the
 * fields out under the lock and releases them afterwards, since a release may call out and wait on
 * another thread.
 */
#include "legacy/window_views.h"

#include <oleacc.h>
#include <utility>

#include "base/global_interface_table.h"
#include "base/objects/release_and_dispose.h"
#include "base/thread_calls/dispatch_window_synchronized.h"
#include "base/thread_calls/window_thread_call.h"
#include "legacy/accessible.h"
#include "legacy/legacy_switches.h"
#include "legacy/msaa_services.h"
#include "msaa/guarded_calls.h"

using namespace zpMSAA;

namespace zpMSAAHook {

using BaseKF::ComPtr;

// ---- CzpWindowSpecificAccessibles ----------------------------------------------------------

STDMETHODIMP CzpWindowSpecificAccessibles::get_MSAADisp(IDispatch** native)
{
    return BaseKF::ComMethod(BaseKF::Out(native), [&] {
        DWORD cookie = 0;
        {
            BaseKF::CsLock hold(ObjectLock());
            // The native object is kept as a cookie of the global interface table, not as a
            // pointer, so that each caller gets an interface usable in its own apartment.
            cookie = nativeObject_.Get();
        }
        if (!cookie) {
            const ComPtr<IDispatch> object =
                MSAAGuardedAs<IDispatch>(MSAAServices().AccessibleFromWindow(window_, OBJID_NATIVEOM).Get());
            // Nothing is stored here, so the next request looks again.
            if (!object) return S_OK;
            // Declared before the lock, the registration is destroyed after it, so a losing one is
            // revoked with the lock released.
            BaseKF::UniqueGitCookie registered = BaseKF::GitRegisterUnique(object.Get());
            BaseKF::CsLock hold(ObjectLock());
            // A caller that kept its registration first wins; ours goes with `registered`.
            if (!nativeObject_) nativeObject_ = std::move(registered);
            cookie = nativeObject_.Get();
        }
        auto git = BaseKF::GetGlobalInterfaceTable();
        if (!git) return CO_E_NOTINITIALIZED;
        return git->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(native));
    });
}

STDMETHODIMP CzpWindowSpecificAccessibles::get_MSAA(IDispatch** views)
{
    return BaseKF::ComMethod(BaseKF::Out(views), [&] {
        ComPtr<IzpMSAADisp2> kept;
        {
            BaseKF::CsLock hold(ObjectLock());
            kept = views_;
        }
        if (!kept) {
            // A views object that comes second needs no Dispose: it has made no wrappers yet, and
            // its release is enough.
            auto made = BaseKF::MakeObject<CzpWindowSpecificAccessibles2>(window_);
            BaseKF::CsLock hold(ObjectLock());
            if (!views_) views_ = ComPtr<IzpMSAADisp2>(static_cast<IzpMSAADisp2*>(made.Get()));
            kept = views_;
        }
        return kept->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(views));
    });
}

STDMETHODIMP CzpWindowSpecificAccessibles::Dispose()
{
    BaseKF::UniqueGitCookie nativeObject;
    ComPtr<IzpMSAADisp2> views;
    {
        BaseKF::CsLock hold(ObjectLock());
        nativeObject = std::move(nativeObject_);
        views = std::move(views_);
    }
    nativeObject.Reset();
    BaseKF::ReleaseAndDispose(views);
    return S_OK;
}

HRESULT CreateWindowSpecificAccessibles(HWND window, IzpMSAADisp** out) noexcept
{
    return BaseKF::CreateAndQuery<CzpWindowSpecificAccessibles>(out, window);
}

// ---- CzpWindowSpecificAccessibles2 ---------------------------------------------------------

HRESULT CzpWindowSpecificAccessibles2::MakeWrapper(LONG objectId, ComPtr<IDispatch>& made) const
{
    ComPtr<IzpAccessible> wrapper;
    HRESULT hr = S_OK;
    // The step reports through hr and wrapper: a lookup without a result leaves hr at S_OK and
    // wrapper null, which counts as not found rather than failed.
    const auto make = [&] {
        const ComPtr<IAccessible> object =
            MSAAGuardedAs<IAccessible>(MSAAServices().AccessibleFromWindow(window_, objectId).Get());
        if (!object) return;
        const BaseKF::UniqueBstr noMoniker = BaseKF::UniqueBstr::From(L"");
        hr = CreateAccessibleWrapper(object.Get(), CHILDID_SELF, noMoniker.Get(), nullptr, wrapper.Put());
    };
    if (UseLegacyNativeSynchronisation()) {
        // In this mode the wrapper is made on the calling thread and handed out without
        // synchronisation for the window's thread.
        make();
        ZP_RETURN_IF_FAILED(hr);
        if (wrapper) made = wrapper.As<IDispatch>();
        return S_OK;
    }
    // The wrapper calls its object on the thread it runs on: it is made on the window's thread
    // and synchronised for it, so that no call of a script waits for that thread without a
    // bound. A thread that does not take the step finds nothing, as a failed lookup.
    if (!BaseKF::RunStepOnWindowThread(window_, make)) return S_OK;
    ZP_RETURN_IF_FAILED(hr);
    if (!wrapper) return S_OK;
    return BaseKF::CreateSynchronizedDispatch(wrapper.As<IDispatch>().Get(), window_, made.Put());
}

HRESULT CzpWindowSpecificAccessibles2::WrapperOf(LONG objectId, ComPtr<IDispatch>& slot, IDispatch** out)
{
    // slot is one of the two wrapper fields, passed by reference so that both getters share this
    // code; it is touched only under the lock.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(out), [&] {
        ComPtr<IDispatch> kept;
        {
            BaseKF::CsLock hold(ObjectLock());
            kept = slot;
        }
        if (!kept) {
            ComPtr<IDispatch> made;
            ZP_RETURN_IF_FAILED(MakeWrapper(objectId, made));
            if (!made) return S_OK;
            {
                // Of two callers that both found the slot empty, the first to get here stores its
                // wrapper and both hand that one out. The block ends the lock before the other
                // wrapper is disposed of.
                BaseKF::CsLock hold(ObjectLock());
                if (!slot) slot = made;
                kept = slot;
            }
            // Another caller stored its wrapper first.
            if (kept.Get() != made.Get()) BaseKF::ReleaseAndDispose(made);
        }
        return kept->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    });
}

STDMETHODIMP CzpWindowSpecificAccessibles2::get_AsWindow(IDispatch** wrapper)
{
    return WrapperOf(OBJID_WINDOW, windowWrapper_, wrapper);
}

STDMETHODIMP CzpWindowSpecificAccessibles2::get_AsClient(IDispatch** wrapper)
{
    return WrapperOf(OBJID_CLIENT, clientWrapper_, wrapper);
}

STDMETHODIMP CzpWindowSpecificAccessibles2::Dispose()
{
    ComPtr<IDispatch> windowWrapper, clientWrapper;
    {
        BaseKF::CsLock hold(ObjectLock());
        // Emptying the fields first keeps a later request from being handed a wrapper that is
        // already being disposed of.
        windowWrapper = std::move(windowWrapper_);
        clientWrapper = std::move(clientWrapper_);
    }
    BaseKF::ReleaseAndDispose(windowWrapper);
    BaseKF::ReleaseAndDispose(clientWrapper);
    return S_OK;
}

}  // namespace zpMSAAHook
