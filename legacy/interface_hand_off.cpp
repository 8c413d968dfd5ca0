/*
 * Carries one interface pointer to a receiving thread: directly when that is the constructing
 * thread, otherwise through the global interface table. Taking it empties the hand-off, so it
 * serves one receiver once.
 */
#include "legacy/interface_hand_off.h"

namespace zpMSAAHook {

CInterfaceHandOff::CInterfaceHandOff(IUnknown* object, REFIID iid, DWORD receiverThreadId)
{
    if (!object) return;
    if (receiverThreadId == GetCurrentThreadId()) {
        direct_ = BaseKF::ComPtr<IUnknown>(object);
        return;
    }
    BaseKF::ThrowIfFailed(BaseKF::GitRegister(object, iid, cookie_.Put()));
}

BaseKF::ComPtr<IUnknown> CInterfaceHandOff::TakeUnknown() noexcept
{
    if (direct_) return std::move(direct_);
    BaseKF::ComPtr<IUnknown> object = BaseKF::GitGet<IUnknown>(cookie_.Get());
    cookie_.Reset();
    return object;
}

}  // namespace zpMSAAHook
