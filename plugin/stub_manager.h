#pragma once
// The live-object registries: sets of raw object pointers (nothing owned) through which the
// plug-in disconnects every object it still exports when it stops or unloads.

#include <unknwn.h>

#include "base/com_object.h"

namespace zpOpenAppHook {

class CStubManager;

// Every CFreemarshaledObject, from final construction to final release. Exists from static
// initialisation to static destruction.
CStubManager* FrameworkObjectRegistry() noexcept;
// Every object with external connections. Exists from process attach to process detach;
// null outside that time.
CStubManager* ConnectionRegistry() noexcept;

class CStubManager : public BaseKF::ObjectRoot, public IUnknown {
public:
    // object is the key; root is the same object's root, through which the registry takes a
    // reference only while the object is still alive.
    void RegisterObject(IUnknown* object, BaseKF::ObjectRoot* root);
    void UnregisterObject(IUnknown* object) noexcept;
    void DisconnectObjects() noexcept;
    void DisconnectObjectsAndWait() noexcept;
    size_t Count() noexcept;

    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<IUnknown>>;
};

}  // namespace zpOpenAppHook
