#pragma once
// The DLL module: the process-wide state every part of the plug-in shares (instance handle,
// embedded type library identifier, lock count, global interface table, module lock).

#include <windows.h>
#include <objidl.h>
#include <string>

#include "base/com_ptr.h"
#include "base/critical_section.h"

namespace zpOpenAppHook {

class CzpMSAAAppHookModule {
public:
    CzpMSAAAppHookModule() noexcept = default;
    CzpMSAAAppHookModule(const CzpMSAAAppHookModule&) = delete;
    CzpMSAAAppHookModule& operator=(const CzpMSAAAppHookModule&) = delete;

    // Process attach: records the instance handle and the embedded type library's identifier.
    void Attach(HINSTANCE instance) noexcept;

    // Null before process attach (a test program that links the plug-in's code statically
    // then reads its own executable's name).
    HINSTANCE Instance() const noexcept { return instance_; }
    const GUID& TypeLibraryId() const noexcept { return typeLibraryId_; }
    // The full path of the plug-in's file; empty when it cannot be read.
    std::wstring FileName() const;

    // How many COM objects of the plug-in are alive.
    LONG LockCount() const noexcept;
    // An added reference to the process's global interface table, or null.
    BaseKF::ComPtr<IGlobalInterfaceTable> GlobalInterfaceTable() const noexcept;

    // The module lock: serialises the creation of the module-interface singleton and guards
    // its two listener lists.
    BaseKF::CriticalSection& Lock() noexcept { return lock_; }

private:
    // Written at process attach under the loader lock, read-only afterwards.
    HINSTANCE instance_ = nullptr;
    GUID typeLibraryId_ = GUID_NULL;
    // The module lock (see Lock()).
    BaseKF::CriticalSection lock_;
};

// The one module object, built during static initialisation.
CzpMSAAAppHookModule& Module() noexcept;

}  // namespace zpOpenAppHook
