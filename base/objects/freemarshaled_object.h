#pragma once
// The hook framework's object base: aggregates the free-threaded marshaler and is a member of
// the framework object registry from final construction to final release, so that the plug-in
// can disconnect it when it stops. Its own face is IUnknown. Derived classes instantiate
// through ComObject<T> and put their faces in front of InterfaceEntries.

#include <objidl.h>

#include "base/com_object.h"

namespace zpOpenAppHook {

class CFreemarshaledObject : public BaseKF::ObjectRoot, public BaseKF::Implements<IUnknown> {
public:
    // Always succeeds: without a marshaler the object is marshaled the standard way.
    HRESULT FinalConstruct();
    void FinalRelease();

    // Runs in final release under a guard that swallows any fault.
    virtual void OnFinalRelease() {}

protected:
    CFreemarshaledObject() noexcept = default;
    virtual ~CFreemarshaledObject() = default;

    IUnknown* OwnUnknown() noexcept { return static_cast<IUnknown*>(this); }

    // Written in final construction and final release only.
    BaseKF::ComPtr<IUnknown> marshaler_;

public:
    using InterfaceEntries =
        Implements::ExtendedMap<BaseKF::InterfaceMap<BaseKF::Delegate<IMarshal, &CFreemarshaledObject::marshaler_>>>;
};

}  // namespace zpOpenAppHook
