/*
 * Plays the engine's host object, whose service object depends on the kind chosen at construction.
 * FinalConstruct creates that object once, and each GetServiceObject call hands out another
 * reference to it.
 */
#include "host/host_object.h"

namespace zpHost {
namespace {

// A service object with nothing to offer.
class BareService : public BaseKF::ObjectRoot, public BaseKF::Implements<IUnknown> {
public:
    using InterfaceEntries = Implements::Map;
};

}  // namespace

HRESULT HostObject::FinalConstruct()
{
    ZP_RETURN_IF_FAILED(ObjectRoot::FinalConstruct());
    // MakeObject may throw; ComBoundary keeps that from leaving a method that reports by HRESULT.
    return BaseKF::ComBoundary([&] {
        if (kind_ == ServiceKind::Registry) registry_ = BaseKF::MakeObject<RecordingRegistry>();
        if (kind_ == ServiceKind::WithoutRegistry) bareService_ = BaseKF::ComPtr<IUnknown>(BaseKF::MakeObject<BareService>()->Identity());
        return S_OK;
    });
}

STDMETHODIMP HostObject::GetServiceObject(IUnknown** services)
{
    ZP_RETURN_IF_FAILED(BaseKF::InitOut(services));
    // Counts requests that end in failure too, but not those with a null out pointer.
    InterlockedIncrement(&serviceRequests_);
    switch (kind_) {
    case ServiceKind::Registry:
        return registry_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(services));
    case ServiceKind::WithoutRegistry:
        bareService_.CopyTo(services);
        return S_OK;
    case ServiceKind::None:
        break;
    }
    // Reached for None, with *services already cleared.
    return E_NOINTERFACE;
}

BaseKF::ComPtr<BaseKF::ComObject<HostObject>> MakeHostObject(ServiceKind kind)
{
    return BaseKF::MakeObject<HostObject>(kind);
}

}  // namespace zpHost
