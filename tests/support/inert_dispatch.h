#pragma once
// Test support: an IDispatch face without members or type information, for fakes that only
// need to be dispatch objects (or change one member). It names its interface, so a fake lists
// it as a face: `Implements<InertDispatchFace>`.

#include <oaidl.h>

#include "base/hresult.h"

namespace zpTest {

class InertDispatchFace : public IDispatch {
public:
    using ExposedInterface = IDispatch;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return BaseKF::InitOut(count); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

}  // namespace zpTest
