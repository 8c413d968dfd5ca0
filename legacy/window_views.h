#pragma once
// The extra views that a window object of the legacy model offers its scripts beside its
// accessible wrapper: MSAADisp, the application's own object model for the window as MSAA
// hands it out (OBJID_NATIVEOM), and MSAA, an object whose AsWindow and AsClient give
// accessible wrappers of the window's frame (OBJID_WINDOW) and client area (OBJID_CLIENT).
// Members run on the caller's thread; the services take each MSAA call to the window's thread,
// and the wrappers of AsWindow and AsClient run their calls there.
// A lookup that finds nothing is tried again at the next request; once found, the same object
// is handed out until Dispose.

#include <windows.h>

#include "base/com_ptr.h"
#include "base/global_interface_table.h"
#include "base/objects/kf_objects.h"
#include "dispatch/multi_dispatch.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

class CzpWindowSpecificAccessibles;
using WindowSpecificAccessiblesInterfaces = BaseKF::Implements<
    BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CzpWindowSpecificAccessibles, IzpMSAADisp>, IDispatch>>;

class CzpWindowSpecificAccessibles
    : public BaseKF::CkfFreeMarshaledWaitableObject,
      public zpOpenAppHook::CMultiDispatchRoot,
      public WindowSpecificAccessiblesInterfaces {
public:
    explicit CzpWindowSpecificAccessibles(HWND window) noexcept : window_(window) {}

    STDMETHODIMP get_MSAADisp(IDispatch** native) override;
    STDMETHODIMP get_MSAA(IDispatch** views) override;

    // IkfDisposable: revokes the native object, disposes of the views object.
    STDMETHODIMP Dispose() override;

    using InterfaceEntries =
        WindowSpecificAccessiblesInterfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;

private:
    const HWND window_;
    // Under ObjectLock(), never held while calling out.
    BaseKF::UniqueGitCookie nativeObject_;
    BaseKF::ComPtr<IzpMSAADisp2> views_;
};

class CzpWindowSpecificAccessibles2;
using WindowSpecificAccessibles2Interfaces = BaseKF::Implements<
    BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CzpWindowSpecificAccessibles2, IzpMSAADisp2>, IDispatch>>;

class CzpWindowSpecificAccessibles2
    : public BaseKF::CkfFreeMarshaledWaitableObject,
      public zpOpenAppHook::CMultiDispatchRoot,
      public WindowSpecificAccessibles2Interfaces {
public:
    explicit CzpWindowSpecificAccessibles2(HWND window) noexcept : window_(window) {}

    STDMETHODIMP get_AsWindow(IDispatch** wrapper) override;
    STDMETHODIMP get_AsClient(IDispatch** wrapper) override;

    // IkfDisposable: disposes of the window wrapper, then of the client wrapper.
    STDMETHODIMP Dispose() override;

    using InterfaceEntries =
        WindowSpecificAccessibles2Interfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;

private:
    // The accessible wrapper of the window's object, synchronised for the window's thread (as it
    // stands in native synchronisation mode); null when the window has no such object or its
    // thread does not take the step.
    HRESULT MakeWrapper(LONG objectId, BaseKF::ComPtr<IDispatch>& made) const;
    HRESULT WrapperOf(LONG objectId, BaseKF::ComPtr<IDispatch>& slot, IDispatch** out);

    const HWND window_;
    // Under ObjectLock(), never held while calling out.
    BaseKF::ComPtr<IDispatch> windowWrapper_;
    BaseKF::ComPtr<IDispatch> clientWrapper_;
};

// The views of a window, as their IzpMSAADisp face.
HRESULT CreateWindowSpecificAccessibles(HWND window, IzpMSAADisp** out) noexcept;

}  // namespace zpMSAAHook
