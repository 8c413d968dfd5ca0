#include "base/thread_calls/interface_hand_off.h"

namespace BaseKF {

CInterfaceHandOff::CInterfaceHandOff(IUnknown* object, REFIID iid, DWORD receiverThreadId)
{
    if (!object) return;
    if (receiverThreadId == GetCurrentThreadId()) {
        direct_ = ComPtr<IUnknown>(object);
        return;
    }
    // The object is foreign: COM asks it how it marshals.
    ThrowIfFailed(GitRegisterGuarded(object, iid, cookie_.Put()));
}

ComPtr<IUnknown> CInterfaceHandOff::TakeUnknown() noexcept
{
    if (direct_) return std::move(direct_);
    ComPtr<IUnknown> object = GitGet<IUnknown>(cookie_.Get());
    cookie_.Reset();
    return object;
}

}  // namespace BaseKF
