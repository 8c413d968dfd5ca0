#pragma once
// The engine's host object, handed to IzpOpenAppHookExtension::Initialize. The plug-in calls
// its first slot, which yields the service object; normally that object answers
// IzpModuleRegistry. The other kinds let a caller see what the plug-in does when the engine
// gives less.

#include <unknwn.h>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "host/recording_registry.h"
#include "zpOpenAppServices.h"

namespace zpHost {

enum class ServiceKind {
    Registry,          // a service object answering IzpModuleRegistry
    WithoutRegistry,   // a service object answering IUnknown only
    None,              // the first slot fails and yields nothing
};

class HostObject : public BaseKF::ObjectRoot, public BaseKF::Implements<IzpOpenAppHookHost> {
public:
    explicit HostObject(ServiceKind kind) noexcept : kind_(kind) {}
    HRESULT FinalConstruct();

    // IzpOpenAppHookHost
    STDMETHODIMP GetServiceObject(IUnknown** services) override;

    // The registry behind the service object; null unless the kind is Registry.
    BaseKF::ComPtr<BaseKF::ComObject<RecordingRegistry>> Registry() const noexcept { return registry_; }
    // How many times the plug-in asked for the service object.
    LONG ServiceRequests() const noexcept { return serviceRequests_; }

    using InterfaceEntries = Implements::Map;

private:
    // Read-only after final construction.
    const ServiceKind kind_;
    BaseKF::ComPtr<BaseKF::ComObject<RecordingRegistry>> registry_;
    BaseKF::ComPtr<IUnknown> bareService_;
    // Interlocked.
    volatile LONG serviceRequests_ = 0;
};

// A host object of the given kind, with one reference.
BaseKF::ComPtr<BaseKF::ComObject<HostObject>> MakeHostObject(ServiceKind kind = ServiceKind::Registry);

}  // namespace zpHost
