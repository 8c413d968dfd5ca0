/*
 * Loads the plug-in DLL and keeps it together with its one export, so both are set or neither is.
 */
#include "host/plugin_loader.h"

namespace zpHost {

HRESULT PluginLoader::Load(const std::wstring& productDirectory)
{
    // Set before loading, so the DLL can already read it while it starts.
    if (!SetEnvironmentVariableW(kProductVariable, productDirectory.c_str())) return HRESULT_FROM_WIN32(GetLastError());
    return LoadFile(productDirectory + kPluginInProduct);
}

HRESULT PluginLoader::LoadFile(const std::wstring& path)
{
    Unload();
    BaseKF::UniqueLibrary library(LoadLibraryW(path.c_str()));
    if (!library) {
        const DWORD error = GetLastError();
        // An error of 0 would convert to S_OK and pass for success.
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    auto entry = reinterpret_cast<GetModuleIntfFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "GetModuleIntf")));
    // Returning here frees the DLL through the local library.
    if (!entry) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    library_ = std::move(library);
    getModuleIntf_ = entry;
    return S_OK;
}

void PluginLoader::Unload() noexcept
{
    // Cleared first, so no pointer into the DLL outlasts it.
    getModuleIntf_ = nullptr;
    library_.Reset();
}

HRESULT PluginLoader::GetModuleIntf(IUnknown** out) const noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!getModuleIntf_) return E_UNEXPECTED;
    return getModuleIntf_(out);
}

}  // namespace zpHost
