#pragma once
// The base library's object family: reference-counted objects that aggregate the
// free-threaded marshaler (an interface pointer passed between apartments of this process
// arrives as the raw pointer; one passed to another process gets a standard stub), count
// their external connections and offer the disposal protocol. Derived classes instantiate
// through ComObject<T> and extend the base's InterfaceEntries with ExtendMap.

#include <oaidl.h>

#include "base/com_object.h"
#include "base/objects/disposable.h"
#include "base/objects/external_connection.h"

namespace BaseKF {

class CkfInterfacedObject : public ObjectRoot {
};

class CkfFreeMarshaledObject : public CkfInterfacedObject, public CzpIExternalConnectionImpl {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    // The unknown on which the marshaler is aggregated.
    virtual IUnknown* GetControllingUnknown() { return static_cast<IExternalConnection*>(this); }

protected:
    CkfFreeMarshaledObject() noexcept : CzpIExternalConnectionImpl(static_cast<ObjectRoot&>(*this)) {}
    virtual ~CkfFreeMarshaledObject() = default;

    // Written in final construction and final release only, when no other thread can reach
    // the object.
    ComPtr<IUnknown> marshaler_;

public:
    using InterfaceEntries = InterfaceMap<Expose<IExternalConnection>, Delegate<IMarshal, &CkfFreeMarshaledObject::marshaler_>>;
};

class CkfFreeMarshaledWaitableObject : public CkfFreeMarshaledObject, public CkfDisposableImpl {
public:
    using InterfaceEntries = ExtendMap<CkfFreeMarshaledObject::InterfaceEntries, Expose<IkfDisposable>>;
};

class CCustomKFAutoIntfObject : public ObjectRoot {
};

class CKFAutoIntfObject : public CCustomKFAutoIntfObject, public ISupportErrorInfo {
public:
    // No object of the plug-in sets error information.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
    virtual bool UseFreeThreadedMarshaler() { return true; }
    virtual IUnknown* GetControllingUnknown() { return static_cast<ISupportErrorInfo*>(this); }

    using InterfaceEntries = InterfaceMap<Expose<ISupportErrorInfo>>;

protected:
    CKFAutoIntfObject() noexcept = default;
    virtual ~CKFAutoIntfObject() = default;
};

class CkfFreeMarshaledAutoIntfObject : public CKFAutoIntfObject,
                                       public CzpIExternalConnectionImpl,
                                       public CkfDisposableImpl {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    IUnknown* GetControllingUnknown() override { return static_cast<IkfDisposable*>(this); }

protected:
    CkfFreeMarshaledAutoIntfObject() noexcept : CzpIExternalConnectionImpl(static_cast<ObjectRoot&>(*this)) {}

    // Written in final construction and final release only.
    ComPtr<IUnknown> marshaler_;

public:
    using InterfaceEntries =
        ExtendMap<CKFAutoIntfObject::InterfaceEntries, Expose<IkfDisposable>, Expose<IExternalConnection>,
                  Delegate<IMarshal, &CkfFreeMarshaledAutoIntfObject::marshaler_>>;
};

}  // namespace BaseKF
