#pragma once
// The legacy module's call-window-procedure hooks: one WH_CALLWNDPROC hook per GUI thread for
// which the module made a window object, installed with the first such object and removed
// when the module is disposed of. The hook procedure passes every message on unchanged.

#include <windows.h>

#include <map>

#include "base/critical_section.h"

namespace zpMSAAHook {

// The hooks that every table holds, over all threads.
LONG InstalledWindowProcedureHooks() noexcept;

class CThreadHookTable {
public:
    CThreadHookTable() = default;
    CThreadHookTable(const CThreadHookTable&) = delete;
    CThreadHookTable& operator=(const CThreadHookTable&) = delete;
    ~CThreadHookTable() { RemoveAll(); }

    // Installs the hook on the thread unless it has one or the table was emptied for good. A
    // failed installation is not recorded: the next window object of that thread tries again.
    // Throws bad_alloc.
    void EnsureHook(DWORD threadId);
    // Removes every hook for good: a window object that an engine thread was still making when
    // the module was disposed of installs none after it.
    void RemoveAll() noexcept;

private:
    BaseKF::CriticalSection lock_;
    std::map<DWORD, HHOOK> hooks_;  // under lock_
    bool removed_ = false;          // under lock_
};

}  // namespace zpMSAAHook
