#pragma once
// How an owner lets go of an object that it created: the object is disposed of (IkfDisposable),
// disconnected from COM's stubs, and its wait handle (IkfWaitable) waited for briefly; a
// handle that is not signalled in time goes to the process-wide pending list, which is waited
// for when the DLL unloads, so no handle is lost.

#include <unknwn.h>

#include "base/com_ptr.h"

namespace BaseKF {

// Empties the slot. True when nothing is left pending; false when the object's wait handle
// went to the pending list. A null slot address or an empty slot: true.
bool ReleaseAndDispose(IUnknown** slot) noexcept;

template <class T>
bool ReleaseAndDispose(ComPtr<T>& slot) noexcept
{
    ComPtr<IUnknown> object;
    if (slot) slot->QueryInterface(IID_IUnknown, object.PutVoid());
    slot.Reset();
    IUnknown* raw = object.Detach();
    return ReleaseAndDispose(&raw);
}

// The number of handles waiting in the pending list.
size_t PendingWaitHandleCount() noexcept;

}  // namespace BaseKF
