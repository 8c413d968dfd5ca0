/*
 * Turns ModuleUnloading calls into labelled entries in a shared log; appending and copying the log
 * out take the same lock, so a reader gets a consistent snapshot.
 */
#include "host/recording_listener.h"

namespace zpHost {

void NotificationLog::Append(UnloadNotification notification)
{
    BaseKF::CsLock lock(lock_);
    entries_.push_back(std::move(notification));
}

std::vector<UnloadNotification> NotificationLog::Entries()
{
    BaseKF::CsLock lock(lock_);
    return entries_;
}

STDMETHODIMP RecordingListener::ModuleUnloading(BSTR moduleName, IkfModuleIntf* moduleIntf)
{
    return BaseKF::ComBoundary([&] {
        // SysStringLen keeps embedded null characters; a null name is recorded as empty, because a
        // wstring must not be built from a null pointer.
        std::wstring name = moduleName ? std::wstring(moduleName, SysStringLen(moduleName)) : std::wstring();
        log_->Append({label_, std::move(name), moduleIntf});
        return S_OK;
    });
}

BaseKF::ComPtr<IUnknown> MakeListener(std::wstring label, std::shared_ptr<NotificationLog> log)
{
    auto listener = BaseKF::MakeObject<RecordingListener>(std::move(label), std::move(log));
    return BaseKF::ComPtr<IUnknown>(listener->Identity());
}

}  // namespace zpHost
