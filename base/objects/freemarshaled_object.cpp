#include "base/objects/freemarshaled_object.h"

#include "base/seh_guard.h"
#include "plugin/frame/stub_manager.h"

namespace zpOpenAppHook {

HRESULT CFreemarshaledObject::FinalConstruct()
{
    ObjectRoot::FinalConstruct();
    CoCreateFreeThreadedMarshaler(OwnUnknown(), marshaler_.Put());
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
    BaseKF::Guarded([this] { OnFinalRelease(); });
    marshaler_.Reset();
    if (CStubManager* registry = FrameworkObjectRegistry()) registry->UnregisterObject(OwnUnknown());
    ObjectRoot::FinalRelease();
}

}  // namespace zpOpenAppHook
