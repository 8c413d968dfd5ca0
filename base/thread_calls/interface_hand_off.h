#pragma once
// An interface pointer obtained by a step that runs on another thread for a waiting caller:
// it reaches the caller valid for the caller's apartment. Made on the step's thread; when that
// is the caller's own thread the pointer is kept as it is, otherwise it travels as a cookie of
// the global interface table, revoked once the caller has fetched it (or when the hand-off
// goes).

#include <windows.h>

#include "base/com_ptr.h"
#include "base/global_interface_table.h"

namespace BaseKF {

class CInterfaceHandOff {
public:
    CInterfaceHandOff() noexcept = default;
    // On the step's thread. Throws the table's HRESULT when the registration fails.
    CInterfaceHandOff(IUnknown* object, REFIID iid, DWORD receiverThreadId);

    // On the receiver's thread: the object, queried for T (null for none).
    template <class T>
    ComPtr<T> Take() noexcept
    {
        ComPtr<IUnknown> object = TakeUnknown();
        return object ? object.template As<T>() : nullptr;
    }

private:
    ComPtr<IUnknown> TakeUnknown() noexcept;

    ComPtr<IUnknown> direct_;  // when the step ran on the receiver's thread
    UniqueGitCookie cookie_;   // otherwise
};

}  // namespace BaseKF
