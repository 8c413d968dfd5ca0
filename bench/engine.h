#pragma once
// The engine's side of the benchmarks: the real plug-in DLL loaded from the product directory
// as the engine's hook library loads it, started with a host object, and its tree module
// called through the engine's module interfaces only.

#include <windows.h>

#include <string>
#include <vector>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpBench {

using Items = std::vector<BaseKF::ComPtr<IDispatch>>;

class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // Loads and starts the plug-in; the reason when it could not.
    std::wstring Start(const std::wstring& productDirectory);

    // Tells the tree module which window classes it serves (one class per line).
    void SetClassPatterns(const wchar_t* patterns) const;
    // The tree object of a window, or null.
    BaseKF::ComPtr<IDispatch> WindowObject(HWND window) const;
    // IzpModuleObjects method 2: the children of a tree object; seconds taken by the call
    // alone when timed is given.
    Items Children(IUnknown* object, double* timed = nullptr) const;
    // The plug-in's DLL.
    HMODULE PluginModule() const noexcept { return loader_.Handle(); }
    // The first child of a tree object whose ObjectIdentifier is the given caption, or null.
    BaseKF::ComPtr<IDispatch> ChildNamed(IUnknown* object, const std::wstring& caption) const;

private:
    zpHost::PluginLoader loader_;
    BaseKF::ComPtr<IzpOpenAppHookExtension> extension_;
    BaseKF::ComPtr<BaseKF::ComObject<zpHost::HostObject>> host_;
    BaseKF::ComPtr<IzpModuleObjects> objects_;
    BaseKF::ComPtr<IzpModuleWindows> windows_;
    BaseKF::ComPtr<IzpModuleOptions> options_;
};

// The item's ObjectIdentifier as text ("" when it is no string).
std::wstring ObjectIdentifierText(IDispatch* item);

}  // namespace zpBench
