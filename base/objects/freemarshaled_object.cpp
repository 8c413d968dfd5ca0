/*
 * Ties an object's registration and its lazily made marshaler to its lifetime. FinalConstruct
 * registers the object, QueryMarshaler may add the marshaler from any thread, and FinalRelease
 * takes both down again.
 */
#include "base/objects/freemarshaled_object.h"

#include "base/seh_guard.h"
#include "plugin/frame/stub_manager.h"

namespace zpOpenAppHook {

HRESULT CFreemarshaledObject::FinalConstruct()
{
    ObjectRoot::FinalConstruct();
    if (CStubManager* registry = FrameworkObjectRegistry()) {
        try {
            registry->RegisterObject(OwnUnknown(), this);
        } catch (...) {
            // Out of memory: the object works, it only escapes the disconnect at stop.
        }
    }
    return S_OK;
}

void CFreemarshaledObject::FinalRelease()
{
    // Runs first, while marshaler and registration still exist; the guard lets the cleanup below
    // go on after a fault.
    BaseKF::Guarded([this] { OnFinalRelease(); });
    if (IUnknown* marshaler = marshaler_) marshaler->Release();
    marshaler_ = nullptr;
    if (CStubManager* registry = FrameworkObjectRegistry()) registry->UnregisterObject(OwnUnknown());
    ObjectRoot::FinalRelease();
}

HRESULT CFreemarshaledObject::QueryMarshaler(REFIID iid, void** out) noexcept
{
    if (iid != IID_IMarshal) return E_NOINTERFACE;
    // Exchanging null for null is an atomic read.
    IUnknown* marshaler = static_cast<IUnknown*>(
        InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&marshaler_), nullptr, nullptr));
    if (!marshaler) {
        IUnknown* made = nullptr;
        if (FAILED(CoCreateFreeThreadedMarshaler(OwnUnknown(), &made)) || !made) return E_NOINTERFACE;
        marshaler = static_cast<IUnknown*>(
            InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&marshaler_), made, nullptr));
        if (marshaler) {
            // Another thread stored its marshaler first, so this one is surplus.
            made->Release();
        } else {
            marshaler = made;
        }
    }
    // Asks the marshaler's inner unknown; asking the object itself would lead back here.
    return marshaler->QueryInterface(iid, out);
}

}  // namespace zpOpenAppHook
