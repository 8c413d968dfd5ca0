#pragma once
// A listener of a module's events (IzpModuleEventSink): it counts the change notifications and
// keeps the last reason.

#include <unknwn.h>

#include "base/com_object.h"
#include "zpOpenAppServices.h"

namespace zpHost {

class ModuleEventsRecorder : public BaseKF::ObjectRoot, public BaseKF::Implements<IzpModuleEvents> {
public:
    void STDMETHODCALLTYPE ModuleChanged(long reason) override;
    void STDMETHODCALLTYPE ModuleNotify(long value) override;

    LONG Changes() const noexcept { return changes_; }
    LONG LastReason() const noexcept { return lastReason_; }

    using InterfaceEntries = Implements::Map;

private:
    // Interlocked, or single aligned writes.
    volatile LONG changes_ = 0;
    volatile LONG lastReason_ = -1;
};

}  // namespace zpHost
