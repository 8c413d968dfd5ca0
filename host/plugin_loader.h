#pragma once
// What the engine's hook library does to bring the plug-in into a process: set the product
// variable, load the DLL from the product's Extensions directory, and look up GetModuleIntf.
// Nothing here reaches past the DLL's one export.

#include <windows.h>
#include <unknwn.h>
#include <string>

#include "base/com_ptr.h"
#include "base/unique_any.h"

namespace zpHost {

class PluginLoader {
public:
    static constexpr wchar_t kProductVariable[] = L"Vorrel10_Product_Path";
    static constexpr wchar_t kPluginInProduct[] = L"\\Extensions\\zpMSAAAppHook.dll";

    PluginLoader() = default;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;
    ~PluginLoader() { Unload(); }

    // Sets the product variable to productDirectory, as the engine does, and loads the plug-in
    // from it. The system's error as an HRESULT when the DLL does not load.
    HRESULT Load(const std::wstring& productDirectory);
    // Loads the given file as it stands, leaving the environment alone.
    HRESULT LoadFile(const std::wstring& path);
    // FreeLibrary; the plug-in then notifies its listeners (when this was the last load).
    void Unload() noexcept;

    bool IsLoaded() const noexcept { return static_cast<bool>(library_); }
    HMODULE Handle() const noexcept { return library_.Get(); }

    // The plug-in's export. E_UNEXPECTED when nothing is loaded.
    HRESULT GetModuleIntf(IUnknown** out) const noexcept;
    // The module interface queried for T, or null.
    template <class T>
    BaseKF::ComPtr<T> ModuleInterface() const noexcept
    {
        BaseKF::ComPtr<IUnknown> intf;
        if (FAILED(GetModuleIntf(intf.Put()))) return nullptr;
        return intf.As<T>();
    }

private:
    using GetModuleIntfFunction = HRESULT(__stdcall*)(IUnknown**);

    BaseKF::UniqueLibrary library_;
    GetModuleIntfFunction getModuleIntf_ = nullptr;
};

}  // namespace zpHost
