#pragma once
// The live-object registries: sets of raw object pointers (nothing owned) through which the
// plug-in disconnects every object it still exports when it stops or unloads.

#include <unknwn.h>

#include "base/com_object.h"
#include "base/pointer_table.h"

namespace zpOpenAppHook {

class CStubManager;

// Every CFreemarshaledObject, from final construction to final release. Exists from static
// initialisation to static destruction.
CStubManager* FrameworkObjectRegistry() noexcept;
// Every object with external connections. Exists from process attach to process detach;
// null outside that time.
CStubManager* ConnectionRegistry() noexcept;

// Process attach: creates the connection registry unless one exists. An allocation failure
// leaves it null (objects then register nowhere).
HRESULT CreateConnectionRegistry() noexcept;
// Process detach: drops the registry's reference (which drains it), then clears the pointer.
void ReleaseConnectionRegistry() noexcept;

class CStubManager : public BaseKF::ObjectRoot, public BaseKF::Implements<IUnknown> {
public:
    // object is the key; root is the same object's root, through which the registry takes a
    // reference only while the object is still alive.
    void RegisterObject(IUnknown* object, BaseKF::ObjectRoot* root);
    void UnregisterObject(IUnknown* object) noexcept;
    void DisconnectObjects() noexcept;
    void DisconnectObjectsAndWait() noexcept;
    size_t Count() noexcept;

    void FinalRelease();

    using InterfaceEntries = Implements::Map;

private:
    // A reference to a member taken under the lock, or null when it is no longer a member or
    // is already in its final release.
    IUnknown* AcquireMember(IUnknown* object) noexcept;

    // Guarded by ObjectLock(). A member unregisters itself from its final release under the
    // same lock, so a pointer found here stays valid while the lock is held. No allocation per
    // member: a listing makes thousands of members at once.
    BaseKF::PointerTable<IUnknown, BaseKF::ObjectRoot> members_;
};

}  // namespace zpOpenAppHook
