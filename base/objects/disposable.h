#pragma once
// The default IkfDisposable: a class that holds other objects overrides Dispose to release
// them (and to pass the objects it created to ReleaseAndDispose).

#include "base/hresult.h"
#include "zpOpenAppServices.h"

namespace BaseKF {

class CkfDisposableImpl : public IkfDisposable {
public:
    STDMETHODIMP GetDescription(BSTR* description) override { return InitOutOr(E_INVALIDARG, description); }
    STDMETHODIMP Dispose() override { return S_OK; }
};

}  // namespace BaseKF
