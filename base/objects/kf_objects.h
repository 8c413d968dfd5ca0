#pragma once
// The base library's object family: reference-counted objects that aggregate the
// free-threaded marshaler (an interface pointer passed between apartments of this process
// arrives as the raw pointer; one passed to another process gets a standard stub), count
// their external connections and offer the disposal protocol. Derived classes instantiate
// through ComObject<T> and put their own faces in front of the base's InterfaceEntries.

#include <oaidl.h>

#include "base/com_object.h"
#include "base/objects/disposable.h"
#include "base/objects/external_connection.h"

namespace BaseKF {

class CkfInterfacedObject : public ObjectRoot {
};

class CkfFreeMarshaledObject : public CkfInterfacedObject, public Implements<CzpIExternalConnectionImpl> {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    // The unknown on which the marshaler is aggregated.
    virtual IUnknown* GetControllingUnknown() { return static_cast<IExternalConnection*>(this); }

protected:
    CkfFreeMarshaledObject() noexcept = default;
    virtual ~CkfFreeMarshaledObject() = default;

    ObjectRoot& ConnectedRoot() noexcept final { return *this; }

    // Written in final construction and final release only, when no other thread can reach
    // the object.
    ComPtr<IUnknown> marshaler_;

public:
    using InterfaceEntries =
        Implements::ExtendedMap<InterfaceMap<Delegate<IMarshal, &CkfFreeMarshaledObject::marshaler_>>>;
};

using FreeMarshaledWaitableInterfaces = Implements<CkfDisposableImpl>;

class CkfFreeMarshaledWaitableObject : public CkfFreeMarshaledObject, public FreeMarshaledWaitableInterfaces {
public:
    using InterfaceEntries = FreeMarshaledWaitableInterfaces::ExtendedMap<CkfFreeMarshaledObject::InterfaceEntries>;
};

class CCustomKFAutoIntfObject : public ObjectRoot {
};

class CKFAutoIntfObject : public CCustomKFAutoIntfObject, public Implements<ISupportErrorInfo> {
public:
    // No object of the plug-in sets error information.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
    virtual bool UseFreeThreadedMarshaler() { return true; }
    virtual IUnknown* GetControllingUnknown() { return static_cast<ISupportErrorInfo*>(this); }

    using InterfaceEntries = Implements::Map;

protected:
    CKFAutoIntfObject() noexcept = default;
    virtual ~CKFAutoIntfObject() = default;
};

// The disposal face comes first: it is the object's identity, on which the marshaler is
// aggregated.
using FreeMarshaledAutoIntfInterfaces = Implements<CkfDisposableImpl, CzpIExternalConnectionImpl>;

class CkfFreeMarshaledAutoIntfObject : public CKFAutoIntfObject, public FreeMarshaledAutoIntfInterfaces {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    IUnknown* GetControllingUnknown() override { return static_cast<IkfDisposable*>(this); }

protected:
    CkfFreeMarshaledAutoIntfObject() noexcept = default;

    ObjectRoot& ConnectedRoot() noexcept final { return *this; }

    // Written in final construction and final release only.
    ComPtr<IUnknown> marshaler_;

public:
    using InterfaceEntries = FreeMarshaledAutoIntfInterfaces::ExtendedMap<
        ExtendMap<CKFAutoIntfObject::InterfaceEntries, Delegate<IMarshal, &CkfFreeMarshaledAutoIntfObject::marshaler_>>>;
};

}  // namespace BaseKF
