#pragma once
// The engine's module registry as a recorder: every RegisterModule and UnregisterModule call,
// in order, with the module's key. Like the engine, it holds each registered module until it
// is unregistered. Callable from any thread.

#include <unknwn.h>
#include <vector>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "zpOpenAppServices.h"

namespace zpHost {

struct RegistryCall {
    enum class Kind { Register, Unregister };
    Kind kind;
    GUID key;
};

inline bool operator==(const RegistryCall& a, const RegistryCall& b) noexcept { return a.kind == b.kind && a.key == b.key; }

class RecordingRegistry : public BaseKF::ObjectRoot, public BaseKF::Implements<IzpModuleRegistry> {
public:
    // IzpModuleRegistry
    VARIANT_BOOL STDMETHODCALLTYPE FindModule(const GUID* key, IzpModule** found) override;
    VARIANT_BOOL STDMETHODCALLTYPE RegisterModule(IzpModule* registered) override;
    VARIANT_BOOL STDMETHODCALLTYPE UnregisterModule(const GUID* key) override;

    std::vector<RegistryCall> Calls();
    // The modules registered and not yet unregistered, in registration order.
    std::vector<BaseKF::ComPtr<IzpModule>> RegisteredModules();

    using InterfaceEntries = Implements::Map;

private:
    struct Entry {
        GUID key;
        BaseKF::ComPtr<IzpModule> module;
    };

    // Guarded by ObjectLock(); modules are released outside it.
    std::vector<RegistryCall> calls_;
    std::vector<Entry> registered_;
};

}  // namespace zpHost
