/*
 * Stores each change's reason before counting it; other notifications leave no trace.
 */
#include "host/module_events_recorder.h"

namespace zpHost {

void STDMETHODCALLTYPE ModuleEventsRecorder::ModuleChanged(long reason)
{
    lastReason_ = reason;
    InterlockedIncrement(&changes_);
}

void STDMETHODCALLTYPE ModuleEventsRecorder::ModuleNotify(long) {}

}  // namespace zpHost
