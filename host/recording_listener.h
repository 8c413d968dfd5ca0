#pragma once
// A listener for IkfModuleIntf::AddListener1/2: each unload notification is written, with the
// listener's label, to a log that several listeners share, so that their order shows.

#include <unknwn.h>
#include <memory>
#include <string>
#include <vector>

#include "base/com_object.h"
#include "base/critical_section.h"
#include "zpOpenAppServices.h"

namespace zpHost {

struct UnloadNotification {
    std::wstring listener;
    std::wstring moduleName;
    // Compared only; the plug-in may be gone by the time it is read.
    const void* moduleIntf;
};

class NotificationLog {
public:
    void Append(UnloadNotification notification);
    std::vector<UnloadNotification> Entries();

private:
    // Guards entries_.
    BaseKF::CriticalSection lock_;
    std::vector<UnloadNotification> entries_;
};

class RecordingListener : public BaseKF::ObjectRoot, public BaseKF::Implements<IkfModuleListener> {
public:
    RecordingListener(std::wstring label, std::shared_ptr<NotificationLog> log) noexcept
        : label_(std::move(label)), log_(std::move(log))
    {
    }

    // IkfModuleListener
    STDMETHODIMP ModuleUnloading(BSTR moduleName, IkfModuleIntf* moduleIntf) override;

    using InterfaceEntries = Implements::Map;

private:
    // Read-only after construction.
    const std::wstring label_;
    const std::shared_ptr<NotificationLog> log_;
};

// A listener with one reference, as the IUnknown the hook library hands to AddListener1/2.
BaseKF::ComPtr<IUnknown> MakeListener(std::wstring label, std::shared_ptr<NotificationLog> log);

}  // namespace zpHost
