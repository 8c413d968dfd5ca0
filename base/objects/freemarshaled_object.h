#pragma once
// The hook framework's object base: aggregates the free-threaded marshaler (made on the first
// IMarshal query: most objects are never marshaled, and a listing makes thousands) and is a
// member of the framework object registry from final construction to final release, so that
// the plug-in can disconnect it when it stops. Its own face is IUnknown. Derived classes
// instantiate through ComObject<T> and put their faces in front of InterfaceEntries.

#include <objidl.h>

#include "base/com_object.h"

namespace zpOpenAppHook {

class CFreemarshaledObject : public BaseKF::ObjectRoot, public BaseKF::Implements<IUnknown> {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    // Runs in final release under a guard that swallows any fault.
    virtual void OnFinalRelease() {}

protected:
    CFreemarshaledObject() noexcept = default;
    virtual ~CFreemarshaledObject() = default;

    IUnknown* OwnUnknown() noexcept { return static_cast<IUnknown*>(this); }

private:
    // IMarshal from the aggregated marshaler, made by the first query (any thread; two racing
    // queries keep one). Without a marshaler the object is marshaled the standard way.
    HRESULT QueryMarshaler(REFIID iid, void** out) noexcept;

    // Set once, interlocked, by the first IMarshal query; released in final release.
    IUnknown* volatile marshaler_ = nullptr;

public:
    using InterfaceEntries =
        Implements::ExtendedMap<BaseKF::InterfaceMap<BaseKF::Answer<&CFreemarshaledObject::QueryMarshaler>>>;
};

}  // namespace zpOpenAppHook
