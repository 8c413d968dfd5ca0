#pragma once
// An IDispatch wrapper that makes every call of the wrapped object on the GUI thread of a
// window: calls from other threads run there as window-thread calls, with their arguments
// deep-copied and interface arguments wrapped as global objects, and every object the wrapped
// object hands back is wrapped in turn for the same window. A call that cannot reach the
// window's thread answers RPC_E_TIMEOUT.
//
// The caller's argument array is never written: results travel through the result and through
// by-reference arguments (whose pointers the copy shares), as COM defines it.

#include <oaidl.h>

#include <vector>

#include "base/objects/kf_objects.h"
#include "base/objects/never_borrowed.h"
#include "zpOpenAppServices.h"

namespace BaseKF {

using DispatchWindowSynchronizedInterfaces = Implements<IDispatch, IkfKeyItem>;

class CkfDispatchWindowSynchronized : public CkfFreeMarshaledWaitableObject,
                                      public DispatchWindowSynchronizedInterfaces {
public:
    // Right after creation, before the wrapper is handed out: wraps object (as a global object)
    // for the window's thread, under a new key. Throws on failure.
    void Attach(IDispatch* object, HWND window);

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;
    // IkfKeyItem
    STDMETHODIMP_(void) GetKey(GUID* key) override;
    // IkfDisposable: disposes of the wrappers handed out, then of the target.
    STDMETHODIMP Dispose() override;

private:
    ComPtr<IDispatch> Target() noexcept;
    bool OnWindowThread() const noexcept { return GetCurrentThreadId() == windowThread_; }
    // Whether an object the target handed back carries this wrapper's key; false when asking
    // it faulted.
    bool ReadOwnKey(IUnknown* object, bool* own) const noexcept;
    // On the window thread: wraps an object in a value that the target hands back. False when
    // a call into that object faulted; the value is then empty.
    bool HandBack(VARIANT& value) noexcept;
    void KeepChild(IUnknown* child);
    HRESULT Borrow(REFIID iid, void** out);

    // Set by Attach before the wrapper is handed out; read-only afterwards.
    HWND window_ = nullptr;
    DWORD windowThread_ = 0;
    GUID key_{};
    // Guarded by ObjectLock(); emptied by Dispose. Foreign objects are called outside the lock.
    ComPtr<IDispatch> target_;
    std::vector<ComPtr<IUnknown>> children_;

public:
    using InterfaceEntries = DispatchWindowSynchronizedInterfaces::ExtendedMap<
        AppendMap<CkfFreeMarshaledWaitableObject::InterfaceEntries, RefuseNeverBorrowed,
                  Answer<&CkfDispatchWindowSynchronized::Borrow>>>;
};

// E_INVALIDARG for a null object or out pointer. An object that synchronises its calls itself
// (IkfWindowSynchronized) comes back as it is; any other gets a new wrapper for the window.
HRESULT CreateSynchronizedDispatch(IDispatch* object, HWND window, IDispatch** out) noexcept;

}  // namespace BaseKF
