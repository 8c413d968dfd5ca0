#pragma once
// Global objects: small free-threaded wrappers that keep an object in the process's global
// interface table and fetch it anew, for the caller's apartment, on every use. Other
// interfaces are borrowed from the wrapped object. MakeGlobalObject never wraps twice.

#include <oaidl.h>

#include "base/global_interface_table.h"
#include "base/objects/kf_objects.h"
#include "base/objects/never_borrowed.h"

namespace BaseKF {

using GlobalObjectInterfaces = Implements<AlsoAnswers<IkfGlobalObject, IkfKeyItem>, CzpIExternalConnectionImpl>;

class CkfGlobalObject : public CkfInterfacedObject, public GlobalObjectInterfaces {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    // Every global object has the zero key.
    STDMETHODIMP_(void) GetKey(GUID* key) override;
    virtual IUnknown* GetControllingUnknown() { return static_cast<IkfGlobalObject*>(this); }

    // Registers object (as IUnknown), revoking a previous registration first.
    HRESULT Wrap(IUnknown* object) noexcept;

protected:
    CkfGlobalObject() noexcept = default;
    virtual ~CkfGlobalObject() = default;

    ObjectRoot& ConnectedRoot() noexcept final { return *this; }

    // The wrapped object, valid in the calling thread's apartment, or null.
    ComPtr<IUnknown> Fetch() const noexcept { return GitGet<IUnknown>(cookie_.Get()); }

    HRESULT Borrow(REFIID iid, void** out);

private:
    // Set by Wrap before the wrapper is handed out; read-only afterwards.
    UniqueGitCookie cookie_;
    // Written in final construction and final release only.
    ComPtr<IUnknown> marshaler_;

public:
    using InterfaceEntries = GlobalObjectInterfaces::ExtendedMap<InterfaceMap<
        Delegate<IMarshal, &CkfGlobalObject::marshaler_>, RefuseNeverBorrowed, Answer<&CkfGlobalObject::Borrow>>>;
};

using GlobalDispatchInterfaces = Implements<IDispatch>;

class CkfGlobalDispatch : public CkfGlobalObject, public GlobalDispatchInterfaces {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    using InterfaceEntries = GlobalDispatchInterfaces::ExtendedMap<CkfGlobalObject::InterfaceEntries>;

private:
    ComPtr<IDispatch> FetchDispatch() const noexcept;
};

// The object itself when it is a global object already; else a new CkfGlobalDispatch (for an
// object with IDispatch) or CkfGlobalObject around it. A null object gives null and S_OK.
HRESULT MakeGlobalObject(IUnknown* object, IUnknown** out) noexcept;

}  // namespace BaseKF
