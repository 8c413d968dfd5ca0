/*
 * Creates the free-threaded marshaler once the base's final construction has succeeded and drops
 * it before the base's final release; a failure of either step is returned as the construction's
 * result.
 */
#include "base/objects/kf_objects.h"

namespace BaseKF {

HRESULT CkfFreeMarshaledObject::FinalConstruct()
{
    ZP_RETURN_IF_FAILED(CkfInterfacedObject::FinalConstruct());
    return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), marshaler_.Put());
}

void CkfFreeMarshaledObject::FinalRelease()
{
    marshaler_.Reset();
    CkfInterfacedObject::FinalRelease();
}

HRESULT CkfFreeMarshaledAutoIntfObject::FinalConstruct()
{
    ZP_RETURN_IF_FAILED(CKFAutoIntfObject::FinalConstruct());
    // marshaler_ stays null here, and construction still succeeds.
    if (!UseFreeThreadedMarshaler()) return S_OK;
    return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), marshaler_.Put());
}

void CkfFreeMarshaledAutoIntfObject::FinalRelease()
{
    marshaler_.Reset();
    CKFAutoIntfObject::FinalRelease();
}

}  // namespace BaseKF
