#pragma once
// The default IkfDisposable: a class that holds other objects overrides Dispose to release
// them (and to pass the objects it created to ReleaseAndDispose).

#include "base/hresult.h"
#include "zpOpenAppServices.h"

namespace BaseKF {

class CkfDisposableImpl : public IkfDisposable {
public:
    using ExposedInterface = IkfDisposable;

    // The engine's contract answers E_INVALIDARG for a null out pointer.
    STDMETHODIMP GetDescription(BSTR* description) override
    {
        return ComMethodOr(E_INVALIDARG, Out(description), [] { return S_OK; });
    }
    STDMETHODIMP Dispose() override { return S_OK; }
};

}  // namespace BaseKF
