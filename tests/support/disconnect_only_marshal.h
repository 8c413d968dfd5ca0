#pragma once
// Test support: the IMarshal face of an object that only CoDisconnectObject is meant to reach
// (it hands the disconnect to an object's own marshaler). Every member but DisconnectObject,
// which the object defines, answers E_NOTIMPL.

#include <objidl.h>

namespace zpTest {

class DisconnectOnlyMarshal : public IMarshal {
public:
    STDMETHODIMP GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnmarshalInterface(IStream*, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseMarshalData(IStream*) override { return E_NOTIMPL; }

protected:
    DisconnectOnlyMarshal() noexcept = default;
    ~DisconnectOnlyMarshal() = default;
};

}  // namespace zpTest
