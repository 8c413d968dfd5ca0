#pragma once
// The engine's side of the stress program: the plug-in DLL of the accounting product loaded as
// the engine's hook library loads it, started with a host object, its two modules reached
// through the engine's module interfaces only, and the accounting export read.

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "plugin/accounting.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpStress {

using Items = std::vector<BaseKF::ComPtr<IDispatch>>;

// The interfaces of one module (the tree module or the legacy module) of one start of the
// plug-in. After Finalize they still answer, with failures: engine threads may hold them across
// a restart.
struct EngineModule {
    BaseKF::ComPtr<IzpModuleObjects> objects;
    BaseKF::ComPtr<IzpModuleWindows> windows;
    BaseKF::ComPtr<IzpModuleControls> controls;
    BaseKF::ComPtr<IzpModuleOptions> options;

    static EngineModule Of(IzpModule* module);
    explicit operator bool() const noexcept { return objects && windows && controls && options; }
    BaseKF::ComPtr<IDispatch> WindowObject(HWND window) const;
    // The children as the module lists them (an array of objects or of VARIANTs holding them).
    Items Children(IUnknown* object) const;
    BaseKF::ComPtr<IDispatch> ObjectAt(IUnknown* start, POINT point) const;
    void SetOption(const GUID& option, const VARIANT& value) const;
};

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { Stop(); }

    // Loads the DLL from the product directory; the reason when it does not load.
    std::wstring Load(const std::wstring& productDirectory);
    // Initialize with a new host object; the reason when it fails. Both modules' class
    // pattern option is set to patterns, and the legacy module is enabled.
    std::wstring Start(const wchar_t* patterns);
    // Finalize; seconds it took (0 when not started).
    double Finalize();
    // Drops the module interface, keeping the DLL loaded.
    void ReleaseModuleInterface() noexcept { extension_.Reset(); }
    // Finalize and FreeLibrary.
    void Stop() noexcept;

    // The current start's modules (copies, safe to take from any thread).
    EngineModule Tree() const;
    EngineModule Legacy() const;
    bool ReadAccounting(ZpAccounting& out) const;
    HMODULE Module() const noexcept { return loader_.Handle(); }

private:
    zpHost::PluginLoader loader_;
    ZpReadAccountingFunction readAccounting_ = nullptr;
    BaseKF::ComPtr<IzpOpenAppHookExtension> extension_;
    BaseKF::ComPtr<BaseKF::ComObject<zpHost::HostObject>> host_;
    mutable std::mutex lock_;
    EngineModule tree_;    // guarded by lock_
    EngineModule legacy_;  // guarded by lock_
};

}  // namespace zpStress
