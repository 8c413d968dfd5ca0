#pragma once
// An IDispatch that carries type information only: it lists the members of a set of
// interfaces but cannot be called. Handed out where the engine asks for an element's native
// instance, so that it can show the members such an object would have.

#include <vector>

#include "base/objects/freemarshaled_object.h"

namespace zpOpenAppHook {

using BogusInstanceInterfaces = BaseKF::Implements<IDispatch>;

class CBogusInstance : public CFreemarshaledObject, public BogusInstanceInterfaces {
public:
    // Called once by the creator before it hands the object out.
    void SetTypeInfos(std::vector<BaseKF::ComPtr<ITypeInfo>> typeInfos) noexcept { typeInfos_ = std::move(typeInfos); }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    using InterfaceEntries = BogusInstanceInterfaces::ExtendedMap<CFreemarshaledObject::InterfaceEntries>;

private:
    // Set by the creator before the object is handed out; read-only afterwards.
    std::vector<BaseKF::ComPtr<ITypeInfo>> typeInfos_;
};

// The engine interface whose members an element of an MSAA role shows, or null for a role
// without one.
const IID* BogusInstanceInterfaceOfRole(LONG role) noexcept;

// A bogus instance for an element of the role, with the type information of the role's
// interface when the type-library registry has it (else with none). Fails only when the
// object cannot be created; out is then null.
HRESULT CreateBogusInstance(LONG role, IDispatch** out) noexcept;

}  // namespace zpOpenAppHook
