#pragma once
// The engine's part, played in this process: the hook library's loading of the plug-in from
// the product directory, Initialize with a host object whose registry records the modules,
// the module options, and Finalize and unloading at the end. Load failures are explained.

#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "zpOpenAppServices.h"

namespace zpInspect {

class EngineSession {
public:
    // Loads and starts the plug-in; throws InspectError saying why when it cannot.
    explicit EngineSession(const std::wstring& productDirectory);
    // Finalize, then the plug-in is unloaded.
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // The modules in the order the plug-in registered them (the tree module first, the legacy
    // module second).
    const std::vector<BaseKF::ComPtr<IzpModule>>& Modules() const noexcept { return modules_; }

    // The class pattern option of a module (lines separated by carriage returns).
    static void SetClassPatterns(const BaseKF::ComPtr<IzpModule>& module, const std::wstring& patterns);
    // The enable option of a module (the legacy module serves no window until it is set).
    static void SetEnabled(const BaseKF::ComPtr<IzpModule>& module, bool enabled);
    // The call time-out option: how long a window-thread call waits for its GUI thread to start it.
    static void SetCallTimeout(const BaseKF::ComPtr<IzpModule>& module, unsigned long milliseconds);

    // The product directory next to this program's build directory: <exe dir>\..\product.
    static std::wstring DefaultProductDirectory();

private:
    void Stop() noexcept;

    zpHost::PluginLoader loader_;
    BaseKF::ComPtr<IzpOpenAppHookExtension> extension_;
    BaseKF::ComPtr<BaseKF::ComObject<zpHost::HostObject>> host_;
    std::vector<BaseKF::ComPtr<IzpModule>> modules_;
    bool started_ = false;
};

}  // namespace zpInspect
