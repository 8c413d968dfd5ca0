#pragma once
// CzpLocation: an accessible element's screen rectangle for scripts (IzpLocation: SLeft, STop,
// Width, Height). Every read asks the element again, on the calling thread, so a kept location
// follows the element when it moves.

#include <windows.h>
#include <oleacc.h>

#include "base/com_ptr.h"
#include "base/objects/kf_objects.h"
#include "dispatch/multi_dispatch.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

class CzpLocation;
using LocationInterfaces =
    BaseKF::Implements<BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CzpLocation, IzpLocation>, IDispatch>>;

class CzpLocation : public BaseKF::CkfFreeMarshaledWaitableObject,
                    public zpOpenAppHook::CMultiDispatchRoot,
                    public LocationInterfaces {
public:
    CzpLocation(BaseKF::ComPtr<IAccessible> accessible, LONG childId) noexcept
        : accessible_(std::move(accessible)), childId_(childId)
    {
    }

    STDMETHODIMP get_SLeft(LONG* left) override;
    STDMETHODIMP get_STop(LONG* top) override;
    STDMETHODIMP get_Width(LONG* width) override;
    STDMETHODIMP get_Height(LONG* height) override;

    using InterfaceEntries = LocationInterfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;

private:
    // Read-only after construction.
    const BaseKF::ComPtr<IAccessible> accessible_;  // may be null: every field reads 0
    const LONG childId_;
};

}  // namespace zpMSAAHook
